// `ulmix ini`: the system's INI reader and document on host files.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "common/ini_file.h"
#include "common/ini_number.h"
#include "common/ini_reader.h"
#include "platform/fs/host_file.h"
#include "platform/text/text.h"
#include "tools/ulmix/command.h"

namespace {

// The instrument's INI files are a few KiB; a host file for the tool may be
// larger, but nothing beyond this is an INI file a user means.
constexpr uint64_t kMaxIniFileBytes = 4u << 20;

// INI input from a host file: the reader gets the bytes, read with their
// bound, so the tool never widens the instrument file system's confinement
// and a folder, a FIFO or /dev/zero fails instead of giving an empty success
// or reading for ever.
class HostIniSource final : public CIniByteSource {
 public:
  explicit HostIniSource(const std::string& path) {
    open_ = plat::fs::ReadHostFile(path, {kMaxIniFileBytes, "INI file"}, &bytes_, &error_);
  }
  bool IsOpen() const { return open_; }
  const std::string& Error() const { return error_; }
  bool Read(char* buffer, uint32_t size, uint32_t* got) override {
    const size_t n = std::min<size_t>(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    *got = static_cast<uint32_t>(n);
    return true;
  }

 private:
  std::string bytes_, error_;
  size_t at_ = 0;
  bool open_ = false;
};

// Gives access to the system's INI code for host files. HostIniSource feeds bytes to the reader;
// Read prints each key as the reader reports it, while Normalize and Get first load a whole
// document through LoadHost. RunIni picks the subcommand, and messages go to stderr so that stdout
// carries just the result.
constexpr const char* kHelp =
    "usage: ulmix ini read FILE\n"
    "       ulmix ini normalize IN OUT\n"
    "       ulmix ini get FILE SECTION KEY [--bool|--int|--float|--double] [--default V]\n"
    "\n"
    "read       runs the INI reader (line buffer 256) and prints one line per key:\n"
    "           section, key, value, quoted (0/1), separated by tabs; tab, newline\n"
    "           and backslash inside a field are written as \\t, \\n, \\\\.\n"
    "normalize  loads FILE as an INI document and saves it to OUT (sorted, without\n"
    "           comments, the unnamed section first).\n"
    "get        prints one value through the typed getters; an empty SECTION means\n"
    "           the unnamed section. Without a type the value is printed as text and\n"
    "           a missing key without --default fails.\n"
    "FILE, IN and OUT are host paths.\n";

// Works on single UTF-8 bytes. That cannot split a character, because all bytes of a multi-byte
// sequence are 0x80 or higher and so never equal a tab, newline or backslash. Escaping the
// backslash too keeps a real tab distinct from the two characters \t.
std::string Escape(const char16_t* text) {
  std::string out;
  for (char c : plat::WideToUtf8(text)) {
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

// Called by the reader during the run, so lines already printed remain if a later part of the file
// fails.
int PrintKey(const char16_t* section, const char16_t* key, const char16_t* value, const bool* quoted, void*) {
  std::printf("%s\t%s\t%s\t%d\n", Escape(section).c_str(), Escape(key).c_str(), Escape(value).c_str(),
              *quoted ? 1 : 0);
  return 0;
}

int Read(const std::vector<std::string>& rest) {
  if (rest.size() != 2) return ulmix::UsageError("ini", "read takes one FILE");
  HostIniSource source(rest[1]);
  if (!source.IsOpen()) {
    std::fprintf(stderr, "ulmix ini: %s\n", source.Error().c_str());
    return ulmix::kExitFailure;
  }
  if (!COMMON_IniReadQuotedFrom(source, &PrintKey, 256, nullptr)) {
    std::fprintf(stderr, "ulmix ini: %s: the INI reader failed\n", rest[1].c_str());
    return ulmix::kExitFailure;
  }
  return ulmix::kExitOk;
}

std::unique_ptr<CIniFile> LoadHost(const std::string& path) {
  HostIniSource source(path);
  if (!source.IsOpen()) {
    std::fprintf(stderr, "ulmix ini: %s\n", source.Error().c_str());
    return nullptr;
  }
  std::unique_ptr<CIniFile> doc(CIniFile::LoadFrom(source, 256));
  if (!doc) std::fprintf(stderr, "ulmix ini: %s: cannot be read as an INI document\n", path.c_str());
  return doc;
}

int Normalize(const std::vector<std::string>& rest) {
  if (rest.size() != 3) return ulmix::UsageError("ini", "normalize takes IN and OUT");
  auto doc = LoadHost(rest[1]);
  if (!doc) return ulmix::kExitFailure;
  std::string text;
  std::string reason;
  if (!doc->Serialize(text, &reason)) {
    std::fprintf(stderr, "ulmix ini: %s: not written: %s\n", rest[1].c_str(), reason.c_str());
    return ulmix::kExitFailure;
  }
  // Written beside the target and renamed over it, as the document's Save does.
  const std::filesystem::path out(rest[2]);
  // An INI file of a device (its parameter files under DIR/fs) is not
  // rewritten while a run has that device.
  for (std::filesystem::path dir = std::filesystem::absolute(out).parent_path(); !dir.empty();
       dir = dir.parent_path()) {
    if (ulmix::RefuseWhenRootInUse("ini", dir.string())) return ulmix::kExitFailure;
    if (dir == dir.root_path()) break;
  }
  const std::filesystem::path tmp = out.string() + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f) ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, out, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    std::fprintf(stderr, "ulmix ini: %s: cannot write\n", rest[2].c_str());
    return ulmix::kExitFailure;
  }
  return ulmix::kExitOk;
}

int Get(ulmix::Args& args) {
  // The options are taken before the arguments are counted, so that Rest holds just get, FILE,
  // SECTION and KEY.
  const bool asBool = args.TakeFlag("bool"), asInt = args.TakeFlag("int"), asFloat = args.TakeFlag("float"),
             asDouble = args.TakeFlag("double");
  const auto def = args.TakeOption("default");
  const auto& rest = args.Rest();
  if (rest.size() != 4) return ulmix::UsageError("ini", "get takes FILE SECTION KEY");
  // Each bool adds 0 or 1, so two types given together make 2.
  if (asBool + asInt + asFloat + asDouble > 1) return ulmix::UsageError("ini", "give at most one type");
  // A default that is not of the asked type would silently become 0.
  if (def && (asInt || asFloat || asDouble)) {
    errno = 0;
    char* end = nullptr;
    if (asInt)
      (void)std::strtol(def->c_str(), &end, 10);
    else
      (void)std::strtod(def->c_str(), &end);
    // Refuses an empty text, a value out of range (errno), trailing characters as in "12x", and
    // leading white space, which strtol and strtod would skip without notice.
    if (def->empty() || errno != 0 || *end != '\0' || std::isspace(static_cast<unsigned char>((*def)[0])))
      return ulmix::UsageError("ini", "--default " + *def + " is not " + (asInt ? "an integer" : "a number"));
  }
  auto doc = LoadHost(rest[1]);
  if (!doc) return ulmix::kExitFailure;
  const std::u16string section = plat::Utf8ToWide(rest[2]), key = plat::Utf8ToWide(rest[3]);
  const std::u16string defWide = plat::Utf8ToWide(def.value_or(""));
  if (asBool) {
    // The default is read like a value: "true" or "ON".
    const bool d = defWide == u"true" || defWide == u"ON";
    std::printf("%s\n", doc->GetBool(section, key, d) ? "true" : "false");
  } else if (asInt) {
    // With a type, a key that is missing and has no --default prints 0 and succeeds. Just the
    // untyped form below treats that as a failure.
    std::printf("%d\n", doc->GetInt(section, key, def ? IniParseInt(plat::Utf8ToWide(*def)) : 0));
  } else if (asFloat) {
    std::printf("%s\n",
                IniFloatText(doc->GetFloat(section, key, def ? IniParseFloat(plat::Utf8ToWide(*def)) : 0.0f))
                    .c_str());
  } else if (asDouble) {
    std::printf("%s\n", IniDoubleText(
                            doc->GetDouble(section, key, def ? IniParseDouble(plat::Utf8ToWide(*def)) : 0.0))
                            .c_str());
  } else {
    // HasKey tells a missing key from one whose value is empty; the empty value is printed as an
    // empty line.
    if (!doc->HasKey(section, key) && !def) {
      std::fprintf(stderr, "ulmix ini: %s: no key '%s' in section '%s'\n", rest[1].c_str(), rest[3].c_str(),
                   rest[2].c_str());
      return ulmix::kExitFailure;
    }
    std::u16string value;
    doc->GetString(section, key, value, defWide.c_str());
    std::printf("%s\n", plat::WideToUtf8(value).c_str());
  }
  return ulmix::kExitOk;
}

int RunIni(ulmix::Args& args) {
  if (args.Rest().empty()) return ulmix::UsageError("ini", "missing subcommand (read, normalize, get)");
  const std::string sub = args.Rest()[0];
  // get goes first because it takes its options itself. The other subcommands have none, so for
  // them any option still present is an error.
  if (sub == "get") return Get(args);
  if (auto unknown = args.UnknownOption()) return ulmix::UsageError("ini", "unknown option " + *unknown);
  if (sub == "read") return Read(args.Rest());
  if (sub == "normalize") return Normalize(args.Rest());
  return ulmix::UsageError("ini", "unknown subcommand '" + sub + "'");
}

ulmix::Registration reg{"ini",
                        "read, normalise and query INI files",
                        kHelp,
                        RunIni,
                        {ulmix::Flag("bool"), ulmix::Flag("int"), ulmix::Flag("float"), ulmix::Flag("double"),
                         ulmix::Value("default")},
                        {{"read", "normalize", "get"}}};

}  // namespace
