/*
 * Checks how the start mode and the version texts are read from the _WINCE_Platform registry key.
 * Each test imports the values it needs, calls the reader and compares the returned texts and
 * modes. The cases centre on what is left when a value is missing, unknown or too long.
 */
#include "shell/start_mode.h"

#include "platform/text/text.h"
#include "tests/shell/shell_fixture.h"

namespace {

// One pair of registry texts and the modes expected from it. The text itself is returned even when
// it maps to no special mode: "application" comes back unchanged with APPMODE_NORMAL.
struct ModeCase {
  const char* app;  // nullptr: value missing
  const char* usb;
  eAppMode appMode;
  eUsbMode usbMode;
};

class StartModeTest : public ShellTest {};

TEST_F(StartModeTest, RegistryTextsMapExactlyAndCaseSensitively) {
  const ModeCase cases[] = {
      {"Application", "Ulmix", APPMODE_APPLICATION, USBMODE_ULMIX},
      {"application", "ulmix", APPMODE_NORMAL, USBMODE_NONE},
      {"Shell", "ActiveSync", APPMODE_SHELL, USBMODE_ACTIVESYNC},
      {"Service", "x", APPMODE_SERVICE, USBMODE_NONE},
      {"Debug", "", APPMODE_DEBUG, USBMODE_NONE},
      {"Diag", nullptr, APPMODE_DIAG, USBMODE_NONE},
      {"Update ", nullptr, APPMODE_NORMAL, USBMODE_NONE},
      {nullptr, "Ulmix", APPMODE_NORMAL, USBMODE_ULMIX},
  };
  for (const ModeCase& c : cases) {
    // Import only adds values, so without the delete a nullptr case would still find the text of
    // the case before.
    plat::reg::DeleteKey(u"_WINCE_Platform");
    std::string body = "[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\n";
    if (c.app) body += std::string("\"APPMode\"=\"") + c.app + "\"\n";
    if (c.usb) body += std::string("\"USBMode\"=\"") + c.usb + "\"\n";
    Import(body);
    char16_t app[30], usb[30];
    // APPMODE_UPDATE is expected by none of the cases, so a reader that left the mode unset would
    // fail.
    eAppMode appMode = APPMODE_UPDATE;
    eUsbMode usbMode = USBMODE_ACTIVESYNC;
    ReadStartMode(app, 30, usb, 30, &usbMode, &appMode);
    EXPECT_EQ(appMode, c.appMode) << (c.app ? c.app : "(missing)");
    EXPECT_EQ(usbMode, c.usbMode) << (c.usb ? c.usb : "(missing)");
    EXPECT_EQ(plat::WideToUtf8(app), c.app ? c.app : "unknown");
  }
}

TEST_F(StartModeTest, MissingKeyOrOversizedValueKeepsPresets) {
  char16_t app[30], usb[30];
  eAppMode appMode;
  eUsbMode usbMode;
  // Nothing has been imported yet, so the key itself is missing.
  ReadStartMode(app, 30, usb, 30, &usbMode, &appMode);
  EXPECT_EQ(appMode, APPMODE_NORMAL);
  EXPECT_EQ(plat::WideToUtf8(usb), "unknown");

  // 129 characters = 258 bytes: more than the 256 accepted, so treated as missing.
  Import("[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\n\"APPMode\"=\"" + std::string(129, 'A') + "\"\n");
  ReadStartMode(app, 30, usb, 30, &usbMode, &appMode);
  EXPECT_EQ(plat::WideToUtf8(app), "unknown");
  // A text that fits the registry limit but not the 30-character field keeps the preset.
  Import("[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\n\"APPMode\"=\"" + std::string(30, 'A') + "\"\n");
  // 30 characters are 60 bytes, well below the 256, but with the terminator they need 31 places in
  // the field.
  ReadStartMode(app, 30, usb, 30, &usbMode, &appMode);
  EXPECT_EQ(plat::WideToUtf8(app), "unknown");
}

TEST_F(StartModeTest, VersionTexts) {
  char16_t text[30];
  // Without the key both readers give "unknown Version". Once it exists, the boot loader text is
  // built even if all its numbers are missing, each shown as 99.
  ReadOSVersion(text, 30);
  EXPECT_EQ(plat::WideToUtf8(text), "unknown Version");
  ReadBLVersion(text, 30);
  EXPECT_EQ(plat::WideToUtf8(text), "unknown Version");

  Import("[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\n\"Version\"=\"6.00\"\n\"BLVersion3_InfoString\"=\" (x)\"\n");
  ReadOSVersion(text, 30);
  EXPECT_EQ(plat::WideToUtf8(text), "6.00");  // falls back to "Version"
  ReadBLVersion(text, 30);
  EXPECT_EQ(plat::WideToUtf8(text), "V99.99.99 (x)");

  // Adds to the values imported above: " (x)" is still appended, and "OSVersion" now wins over the
  // "Version" that is still there. Part 1 stays missing, and 0x0c is shown as decimal 12.
  Import(
      "[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\n\"OSVersion\"=\"CE 6\"\n\"BLVersion0\"=dword:00000001\n"
      "\"BLVersion2\"=dword:0000000c\n");
  ReadOSVersion(text, 30);
  EXPECT_EQ(plat::WideToUtf8(text), "CE 6");
  ReadBLVersion(text, 30);
  EXPECT_EQ(plat::WideToUtf8(text), "V1.99.12 (x)");  // a missing part keeps 99
}

}  // namespace
