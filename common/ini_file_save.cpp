// Writing a document back: the normalised text, checked line by line against
// the reader's limits, then put in place atomically.
#include <string>

#include "common/ini_file.h"
#include "common/ini_line.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace {

// Appends text in the system code page; false for a character with no
// 8-bit form (it would not read back as the same text).
bool AppendCp1252(std::string& out, const std::u16string& text) {
  std::string bytes;
  if (!plat::WideToCp1252(text, bytes)) return false;
  out += bytes;
  return true;
}

}  // namespace

bool CIniFile::Serialize(std::string& out, std::string* reason) const {
  out.clear();
  auto refuse = [&](const std::u16string& section, const std::u16string* key, const char* why) {
    if (reason) {
      *reason = "[" + plat::WideToUtf8(section == kEmptySection ? std::u16string() : section) + "]";
      if (key) *reason += " " + plat::WideToUtf8(*key);
      *reason += std::string(": ") + why;
    }
    return false;
  };
  if (lineBufferSize_ < 1) {
    if (reason) *reason = "no line buffer";
    return false;
  }
  // The reader accepts lines of at most lineBufferSize - 1 bytes; a longer
  // line would end the reading there and lose the rest of the file.
  const size_t maxLine = static_cast<size_t>(lineBufferSize_) - 1;
  // Every written line is parsed again as the reader will parse it: a key,
  // value or name that would come back different (a key that reads as a
  // comment or header, a value whose quotes the reader would take apart) is
  // refused rather than silently changed in the file, and the refusal says
  // which of these it is.
  CIniLineParser parser;
  if (!parser.Allocate(static_cast<size_t>(lineBufferSize_))) {
    if (reason) *reason = "out of memory";
    return false;
  }
  const std::string tooLong = "the line would be longer than " + std::to_string(maxLine) + " bytes";
  auto readsBack = [&](size_t start, CIniLineParser::Kind kind, const std::u16string& section,
                       const std::u16string* key, const Entry* entry) {
    if (out.size() - start > maxLine) return refuse(section, key, tooLong.c_str());
    const CIniLineParser::Kind got = parser.Parse(out.data() + start, out.size() - start);
    if (kind == CIniLineParser::Kind::Section) {
      if (got != kind || section != parser.Section())
        return refuse(section, nullptr, "the name would not read back as this section's name");
      return true;
    }
    if (got != kind || *key != parser.Key())
      return refuse(section, key, "the key would read back as a comment, a section header or another key");
    if (entry->value != parser.Value() || entry->quoted != parser.Quoted())
      return refuse(section, key,
                    entry->quoted || entry->value.find(u'"') != std::u16string::npos
                        ? "the value's double quotes would be taken apart by the reader"
                        : "the value would not read back as written (';', '=' or blanks at its ends)");
    return true;
  };
  auto writeKeys = [&](const std::u16string& section, const KeyMap& keys) {
    for (const auto& [key, entry] : keys) {
      const size_t start = out.size();
      if (!AppendCp1252(out, key))
        return refuse(section, &key, "the key has a character without an 8-bit form");
      out += '=';
      if (entry.quoted) out += '"';
      if (!AppendCp1252(out, entry.value))
        return refuse(section, &key, "the value has a character without an 8-bit form");
      if (entry.quoted) out += '"';
      if (!readsBack(start, CIniLineParser::Kind::Key, section, &key, &entry)) return false;
      out += '\n';
    }
    return true;
  };
  auto unnamed = sections_.find(kEmptySection);
  if (unnamed != sections_.end() && !writeKeys(unnamed->first, unnamed->second)) return false;
  for (const auto& [name, keys] : sections_) {
    if (name == kEmptySection) continue;
    const size_t start = out.size();
    out += '[';
    if (!AppendCp1252(out, name))
      return refuse(name, nullptr, "the name has a character without an 8-bit form");
    out += ']';
    if (!readsBack(start, CIniLineParser::Kind::Section, name, nullptr, nullptr)) return false;
    out += '\n';
    if (!writeKeys(name, keys)) return false;
  }
  // Text that began with the bytes of a byte order mark (a key of the
  // unnamed section whose first characters are those bytes in the code
  // page) would be read back as UTF-8 or UTF-16; a leading empty line keeps
  // it code-page text.
  if (out.starts_with("\xEF\xBB\xBF") || out.starts_with("\xFF\xFE")) out.insert(0, "\n");
  return true;
}

bool CIniFile::Save(const char16_t* path, std::string* reason) const {
  if (!path) {
    if (reason) *reason = "no path";
    return false;
  }
  std::string text;
  try {
    if (!Serialize(text, reason)) return false;
  } catch (const std::bad_alloc&) {
    if (reason) *reason = "out of memory";
    return false;
  }
  if (plat::fs::WriteFileAtomic(path, text.data(), text.size())) return true;
  if (reason) *reason = "the file cannot be written";
  return false;
}
