// `ulmix reg`: the virtual instrument's registry.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/kernel/error.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tools/ulmix/code_words.h"
#include "tools/ulmix/command.h"
#include "tools/ulmix/number_option.h"

namespace {

// Maps each subcommand to calls on plat::reg and turns their results into an exit status. RunReg
// applies the root, picks the subcommand and checks its argument count; Query and Set have
// functions of their own, the others are handled in place. Stored bytes become printable text
// through DataText and Escape, which keep each value on one tab-separated line. Wrong arguments
// end in UsageError, while a registry call that fails ends in Fail, with its message on standard
// error.
constexpr const char* kHelp =
    "usage: ulmix reg [--root DIR] query KEY [NAME]\n"
    "       ulmix reg [--root DIR] add KEY\n"
    "       ulmix reg [--root DIR] set KEY NAME --sz TEXT\n"
    "       ulmix reg [--root DIR] set KEY NAME --dword N\n"
    "       ulmix reg [--root DIR] delete KEY [NAME]\n"
    "       ulmix reg [--root DIR] import FILE\n"
    "       ulmix reg [--root DIR] export [KEY]\n"
    "\n"
    "KEY is relative to HKEY_LOCAL_MACHINE (\"_SelfTest\\Test0\"). query prints one\n"
    "line per value: NAME, TYPE (REG_SZ, REG_DWORD, REG_BINARY), SIZE (stored bytes)\n"
    "and DATA, separated by tabs. set needs an existing key (add creates one).\n"
    "N is decimal or 0x hexadecimal. import reads a .reg file (all or nothing);\n"
    "export writes .reg text to standard output.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "ulmix reg: %s\n", message.c_str());
  return ulmix::kExitFailure;
}

// A damaged registry must not look like an empty one: every verb says so
// before it reads or writes. False after the message.
bool Usable(bool readOnly) {
  plat::reg::SetReadOnlyAccess(readOnly);
  const std::string path = plat::reg::DatabasePath().string();
  std::string why;
  if (plat::reg::DatabaseDamaged(&why)) {
    Fail(path + ": the registry is damaged (" + why +
         "); the next power-on keeps it aside and starts from the factory registry");
    return false;
  }
  std::error_code ec;
  if (readOnly && !std::filesystem::exists(path, ec)) {
    Fail(path + ": no registry (lay a device out with: ulmix image)");
    return false;
  }
  return true;
}

std::string LastError() {
  return ulmix::LastErrorWords(plat::GetLastError());
}

// Keeps a tab or newline in a name or text from splitting query's columns or lines. The backslash
// is doubled so that the escapes stay distinguishable: a real tab prints as \t, a backslash
// followed by t as \\t. Going byte by byte suits UTF-8, whose multibyte sequences contain no ASCII
// bytes.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

// Strings are decoded as little-endian 16-bit units, whatever the host's byte order; an odd last
// byte is dropped. A four-byte dword is built from its last byte down: 01 02 00 00 gives 513. A
// dword of another size falls through to the hex form, so malformed data still shows.
std::string DataText(const plat::reg::Value& v) {
  if (v.type == plat::reg::kTypeSz) {
    std::u16string text(v.data.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(static_cast<uint8_t>(v.data[2 * i]) |
                                      (static_cast<uint8_t>(v.data[2 * i + 1]) << 8));
    return Escape(plat::WideToUtf8(text));
  }
  if (v.type == plat::reg::kTypeDword && v.data.size() == 4) {
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<uint8_t>(v.data[static_cast<size_t>(i)]);
    return std::to_string(n);
  }
  std::string hex;
  char b[4];
  // Unsigned, because a negative char would widen to an int and print as ffffffff instead of ff.
  for (unsigned char c : v.data) {
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  return hex;
}

// Any type other than the two named is shown as REG_BINARY, in line with DataText's hex form.
const char* TypeText(uint32_t type) {
  switch (type) {
    case plat::reg::kTypeSz:
      return "REG_SZ";
    case plat::reg::kTypeDword:
      return "REG_DWORD";
    default:
      return "REG_BINARY";
  }
}

bool ParseDword(const std::string& text, uint32_t* out) {
  const std::optional<int64_t> v = ulmix::ParseWhole(text, 0, 0xFFFFFFFF, true);
  if (v) *out = static_cast<uint32_t>(*v);
  return v.has_value();
}

int Query(const std::vector<std::string>& rest) {
  if (rest.size() < 2 || rest.size() > 3) return ulmix::UsageError("reg", "query takes KEY [NAME]");
  if (!Usable(true)) return ulmix::kExitFailure;
  const plat::WString key = plat::Utf8ToWide(rest[1]);
  if (!plat::reg::Key::Open(key)) return Fail("no key " + rest[1]);
  bool found = false;
  for (const auto& v : plat::reg::ListValues(key)) {
    if (rest.size() == 3 && !plat::EqualsIgnoreCase(v.name, plat::Utf8ToWide(rest[2]))) continue;
    found = true;
    std::printf("%s\t%s\t%zu\t%s\n", Escape(plat::WideToUtf8(v.name)).c_str(), TypeText(v.type),
                v.data.size(), DataText(v).c_str());
  }
  if (rest.size() == 3 && !found) return Fail("no value " + rest[2] + " in " + rest[1]);
  return ulmix::kExitOk;
}

int Set(ulmix::Args& args) {
  const auto sz = args.TakeOption("sz");
  const auto dword = args.TakeOption("dword");
  const auto& rest = args.Rest();
  if (rest.size() != 3 || (sz.has_value() == dword.has_value()))
    return ulmix::UsageError("reg", "set takes KEY NAME and one of --sz TEXT, --dword N");
  uint32_t n = 0;
  if (dword && !ParseDword(*dword, &n)) return ulmix::UsageError("reg", "not a 32-bit number: " + *dword);
  if (!Usable(false)) return ulmix::kExitFailure;
  auto key = plat::reg::Key::Open(plat::Utf8ToWide(rest[1]));
  if (!key) return Fail("no key " + rest[1] + " (ulmix reg add creates it)");
  const plat::WString name = plat::Utf8ToWide(rest[2]);
  const bool ok = sz ? key->SetString(name, plat::Utf8ToWide(*sz)) : key->SetDword(name, n);
  if (!ok) return Fail("cannot set " + rest[2] + ": " + LastError());
  return ulmix::kExitOk;
}

int RunReg(ulmix::Args& args) {
  const std::string root = ulmix::ApplyRoot(args);
  if (args.Rest().empty()) return ulmix::UsageError("reg", "missing subcommand");
  const std::string sub = args.Rest()[0];
  if ((sub == "set" || sub == "add" || sub == "delete" || sub == "import") &&
      ulmix::RefuseWhenRootInUse("reg", root))
    return ulmix::kExitFailure;
  if (sub == "set") return Set(args);
  if (auto unknown = args.UnknownOption()) return ulmix::UsageError("reg", "unknown option " + *unknown);
  const auto& rest = args.Rest();
  if (sub == "query") return Query(rest);
  if (sub == "add") {
    if (rest.size() != 2) return ulmix::UsageError("reg", "add takes KEY");
    if (!Usable(false)) return ulmix::kExitFailure;
    if (!plat::reg::CreateKey(plat::Utf8ToWide(rest[1])))
      return Fail("cannot create " + rest[1] + ": " + LastError());
    return ulmix::kExitOk;
  }
  if (sub == "delete") {
    if (rest.size() < 2 || rest.size() > 3) return ulmix::UsageError("reg", "delete takes KEY [NAME]");
    const plat::WString key = plat::Utf8ToWide(rest[1]);
    if (rest.size() == 2 && key.find_first_not_of(u'\\') == plat::WString::npos)
      return ulmix::UsageError("reg", "delete needs a KEY below HKEY_LOCAL_MACHINE, which itself stays");
    if (!Usable(false)) return ulmix::kExitFailure;
    const bool ok =
        rest.size() == 3 ? plat::reg::DeleteValue(key, plat::Utf8ToWide(rest[2])) : plat::reg::DeleteKey(key);
    if (!ok)
      return Fail("cannot delete " +
                  (rest.size() == 3 ? "value '" + rest[2] + "' of " : std::string("key ")) + "'" + rest[1] +
                  "': " + LastError());
    return ulmix::kExitOk;
  }
  if (sub == "import") {
    if (rest.size() != 2) return ulmix::UsageError("reg", "import takes FILE");
    if (!Usable(false)) return ulmix::kExitFailure;
    std::string error;
    if (!plat::reg::ImportRegFile(rest[1], &error)) return Fail(error);
    return ulmix::kExitOk;
  }
  if (sub == "export") {
    if (rest.size() > 2) return ulmix::UsageError("reg", "export takes [KEY]");
    if (!Usable(true)) return ulmix::kExitFailure;
    const plat::WString key = rest.size() == 2 ? plat::Utf8ToWide(rest[1]) : plat::WString();
    if (!key.empty() && !plat::reg::Key::Open(key)) return Fail("no key " + rest[1]);
    const std::string text = plat::reg::ExportRegText(key);
    if (text.empty()) return Fail("cannot export: " + LastError());
    // An export that did not reach its file (a full disk) is a failure.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
      return Fail("the export could not be written");
    return ulmix::kExitOk;
  }
  return ulmix::UsageError("reg", "unknown subcommand '" + sub + "'");
}

ulmix::Registration reg{"reg",
                        "query and change the registry",
                        kHelp,
                        RunReg,
                        {ulmix::kRootOption, ulmix::Value("sz"), ulmix::Value("dword")},
                        {{"query", "add", "set", "delete", "import", "export"}}};

}  // namespace
