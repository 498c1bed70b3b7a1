/*
 * Fills caller-supplied text fields with the start mode and version texts, nearly all of them read
 * from one registry key. The registry readers put a preset into the field first, so a key that
 * cannot be opened leaves usable text instead of an error code. String values take two steps, a
 * size query and then the read into a temporary buffer, and reach the field only if they fit with
 * their terminator. ReadStartMode maps its two texts to enums last, so a preset that stayed in
 * place selects the fallback modes.
 */
#include "shell/start_mode.h"

#include <cstring>
#include <memory>
#include <string>

#include "common/global_parameters.h"
#include "platform/registry/registry.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

constexpr const char16_t* kPlatformKey = u"_WINCE_Platform";

// A string value that exists and has at most maxBytes; its size in *size.
bool StringFits(const plat::reg::Key& key, const char16_t* name, uint32_t maxBytes, uint32_t* size) {
  uint32_t type = 0;
  *size = 0;
  // The null buffer asks for the size alone. The limit counts bytes, so 256 admits 128 UTF-16
  // units.
  return key.QueryValue(name, &type, nullptr, size) && *size <= maxBytes;
}

// Reads a string value of at most maxBytes into dst (dstSize characters).
// False when the read fails or the text does not fit the field.
bool ReadString(const plat::reg::Key& key, const char16_t* name, uint32_t size, char16_t* dst,
                size_t dstSize) {
  // One unit more than size / 2 keeps the buffer non-empty for size 0 and covers an odd size: 5
  // bytes get 3 units, which is 6 bytes.
  std::u16string buffer(size / 2 + 1, u'\0');
  uint32_t type = 0;
  uint32_t got = size;
  if (!key.QueryValue(name, &type, buffer.data(), &got)) return false;
  buffer.resize(got / 2);
  const plat::WStringView text = plat::FieldView(buffer.data(), buffer.size());
  // An equal length is refused too, as the terminator needs a place: a field of 30 takes at most
  // 29 characters. Returning here leaves dst untouched.
  if (text.size() >= dstSize) return false;
  return plat::CopyBounded(dst, dstSize, text);
}

bool ReadStringValue(const plat::reg::Key& key, const char16_t* name, uint32_t maxBytes, char16_t* dst,
                     size_t dstSize) {
  uint32_t size = 0;
  return StringFits(key, name, maxBytes, &size) && ReadString(key, name, size, dst, dstSize);
}

}  // namespace

eAppMode AppModeFromText(const char16_t* text) {
  static const struct {
    const char16_t* text;
    eAppMode mode;
  } kModes[] = {{u"Application", APPMODE_APPLICATION},
                {u"Shell", APPMODE_SHELL},
                {u"Service", APPMODE_SERVICE},
                {u"Debug", APPMODE_DEBUG},
                {u"Diag", APPMODE_DIAG},
                {u"Update", APPMODE_UPDATE}};
  for (const auto& m : kModes)
    if (plat::WStringView(text) == m.text) return m.mode;
  // The preset "unknown" ends here as well, so a missing registry value means normal mode.
  return APPMODE_NORMAL;
}

eUsbMode UsbModeFromText(const char16_t* text) {
  if (plat::WStringView(text) == u"Ulmix") return USBMODE_ULMIX;
  if (plat::WStringView(text) == u"ActiveSync") return USBMODE_ACTIVESYNC;
  return USBMODE_NONE;
}

void ReadStartMode(char16_t* appText, size_t appTextSize, char16_t* usbText, size_t usbTextSize,
                   eUsbMode* usbMode, eAppMode* appMode) {
  *usbMode = USBMODE_NONE;
  *appMode = APPMODE_NORMAL;
  // The presets have to come before the reads, because a failed or oversized read returns without
  // writing its field.
  plat::CopyBounded(appText, appTextSize, u"unknown");
  plat::CopyBounded(usbText, usbTextSize, u"unknown");
  if (std::unique_ptr<plat::reg::Key> key = plat::reg::Key::Open(kPlatformKey)) {
    // The results are ignored on purpose: each text stands alone, and one that fails keeps its
    // preset without affecting the other.
    ReadStringValue(*key, u"APPMode", 256, appText, appTextSize);
    ReadStringValue(*key, u"USBMode", 256, usbText, usbTextSize);
  }
  *appMode = AppModeFromText(appText);
  *usbMode = UsbModeFromText(usbText);
}

void ReadOSVersion(char16_t* text, size_t size) {
  plat::CopyBounded(text, size, u"unknown Version");
  std::unique_ptr<plat::reg::Key> key = plat::reg::Key::Open(kPlatformKey);
  if (!key) return;
  uint32_t bytes = 0;
  // Once "OSVersion" passed the size test it is the only candidate, even if
  // reading it then fails.
  if (StringFits(*key, u"OSVersion", 256, &bytes)) {
    ReadString(*key, u"OSVersion", bytes, text, size);
  } else if (StringFits(*key, u"Version", 256, &bytes)) {
    ReadString(*key, u"Version", bytes, text, size);
  }
}

void ReadBLVersion(char16_t* text, size_t size) {
  plat::CopyBounded(text, size, u"unknown Version");
  std::unique_ptr<plat::reg::Key> key = plat::reg::Key::Open(kPlatformKey);
  if (!key) return;
  // 99 stays in place of a number that could not be read: 2 and 5 with the middle value missing
  // give "V2.99.5".
  uint32_t parts[3] = {99, 99, 99};
  for (int i = 0; i < 3; ++i) {
    char16_t name[32] = {};
    plat::Format(name, u"BLVersion%d", i);
    uint32_t type = 0, bytes = 0;
    if (!key->QueryValue(name, &type, nullptr, &bytes) || bytes > 4) continue;
    uint8_t raw[4] = {};
    // The size query has overwritten bytes with the value's length, so it is set back to the
    // buffer's capacity before the real read.
    bytes = sizeof(raw);
    if (!key->QueryValue(name, &type, raw, &bytes)) break;
    // Numbers are stored little-endian; a shorter value is zero-extended.
    parts[i] = uint32_t{raw[0]} | uint32_t{raw[1]} << 8 | uint32_t{raw[2]} << 16 | uint32_t{raw[3]} << 24;
  }
  // 128 bytes are at most 64 units, which leaves one for the terminator. If the read fails, the
  // suffix stays empty.
  char16_t info[65] = {};
  ReadStringValue(*key, u"BLVersion3_InfoString", 128, info, 65);
  // The longest result fits: "V", three numbers of up to 11 characters, two dots and 64 characters
  // of suffix make 100.
  char16_t formatted[128] = {};
  plat::Format(formatted, u"V%d.%d.%d%s", parts[0], parts[1], parts[2], info);
  plat::CopyBounded(text, size, formatted);
}

void GetFirmwareVersion(char16_t* text, size_t size) {
  plat::CopyBounded(text, size, plat::FieldView(g_wstrFIRMWARE_VERSION));
}
