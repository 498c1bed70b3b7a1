// Writing a document back: the normalised text, checked line by line against
// the reader's limits, then put in place atomically.
#include <string>

#include "common/ini_file.h"
#include "common/ini_line.h"
#include "platform/fs/fs.h"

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

bool CIniFile::Serialize(std::string& out) const {
  out.clear();
  if (lineBufferSize_ < 1) return false;
  // The reader accepts lines of at most lineBufferSize - 1 bytes; a longer
  // line would end the reading there and lose the rest of the file.
  const size_t maxLine = static_cast<size_t>(lineBufferSize_) - 1;
  // Every written line is parsed again as the reader will parse it: a key,
  // value or name that would come back different (a key that reads as a
  // comment or header, a value whose quotes the reader would take apart) is
  // refused rather than silently changed in the file.
  CIniLineParser parser;
  if (!parser.Allocate(static_cast<size_t>(lineBufferSize_))) return false;
  auto readsBack = [&](size_t start, CIniLineParser::Kind kind, const std::u16string& first,
                       const Entry* entry) {
    if (out.size() - start > maxLine) return false;
    if (parser.Parse(out.data() + start, out.size() - start) != kind) return false;
    if (kind == CIniLineParser::Kind::Section) return first == parser.Section();
    return first == parser.Key() && entry->value == parser.Value() && entry->quoted == parser.Quoted();
  };
  auto writeKeys = [&](const KeyMap& keys) {
    for (const auto& [key, entry] : keys) {
      const size_t start = out.size();
      if (!AppendCp1252(out, key)) return false;
      out += '=';
      if (entry.quoted) out += '"';
      if (!AppendCp1252(out, entry.value)) return false;
      if (entry.quoted) out += '"';
      if (!readsBack(start, CIniLineParser::Kind::Key, key, &entry)) return false;
      out += '\n';
    }
    return true;
  };
  auto unnamed = sections_.find(kEmptySection);
  if (unnamed != sections_.end() && !writeKeys(unnamed->second)) return false;
  for (const auto& [name, keys] : sections_) {
    if (name == kEmptySection) continue;
    const size_t start = out.size();
    out += '[';
    if (!AppendCp1252(out, name)) return false;
    out += ']';
    if (!readsBack(start, CIniLineParser::Kind::Section, name, nullptr)) return false;
    out += '\n';
    if (!writeKeys(keys)) return false;
  }
  return true;
}

bool CIniFile::Save(const char16_t* path) const {
  if (!path) return false;
  std::string text;
  try {
    if (!Serialize(text)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return plat::fs::WriteFileAtomic(path, text.data(), text.size());
}
