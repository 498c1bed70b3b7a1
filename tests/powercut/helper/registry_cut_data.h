// What the registry cut test and its helper both need: the self-test tables
// of two boots and a .reg text to import.
#pragma once

#include <string>

#include "platform/text/text.h"
#include "shell/post.h"

namespace powercut {

// The older boot's table (five run slots) or the newer one's (six), every
// text and number different between the two so that each value tells which
// boot wrote it.
inline sSELFTEST_TABLE SelfTestTable(bool newer) {
  sSELFTEST_TABLE t{};
  t.ulCount = newer ? 6 : 5;
  for (int i = 0; i < kSELFTEST_SLOTS; ++i) {
    sSELFTEST_ENTRY& e = t.asEntry[i];
    const std::string n = std::to_string(i) + (newer ? " new" : " old");
    plat::CopyBounded(e.Name, kSELFTEST_TEXT, plat::Utf8ToWide("Check " + n + ":"));
    plat::CopyBounded(e.Step, kSELFTEST_TEXT, plat::Utf8ToWide("step " + n));
    plat::CopyBounded(e.State, kSELFTEST_TEXT, (i + (newer ? 1 : 0)) % 2 ? u"ERROR" : u"OK");
    plat::CopyBounded(e.Comment, kSELFTEST_TEXT, plat::Utf8ToWide("comment " + n));
    e.lError = newer ? 400 + i : 10 + i;
    e.lBlinkCode = newer ? 20 + i : i;
  }
  return t;
}

inline constexpr const char* kRegistryImport =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\r\n"
    "\"Version\"=\"7.1.2\"\r\n"
    "\"USBMode\"=dword:00000002\r\n"
    "\"Removed\"=-\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\Added\\Deep]\r\n"
    "\"Blob\"=hex:01,02,03,04,05\r\n"
    "\"Text\"=\"a new key\"\r\n\r\n"
    "[-HKEY_LOCAL_MACHINE\\Drivers\\Old]\r\n";

}  // namespace powercut
