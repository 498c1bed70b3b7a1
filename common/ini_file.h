// CIniFile: a whole INI file in memory as sorted sections of sorted keys,
// with typed queries and defaults, boolean updates and saving. Loaded with
// the quoted-callback reader, so it accepts exactly the reader's syntax and
// remembers for each value whether it was written in double quotes.
//
// Keys that stand before the first section header live in the section
// "_$Empty$_"; an empty section name given to any operation means it too.
// Ordering is by wide-character code, case-sensitive. Comments, blank lines
// and the layout of lines are not kept: Save writes a normalised file.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/ini_reader.h"
#include "platform/text/text.h"

class CIniFile {
 public:
  struct Entry {
    bool quoted = false;
    std::u16string value;
  };
  using KeyMap = std::map<std::u16string, Entry>;
  using SectionMap = std::map<std::u16string, KeyMap>;

  static constexpr const char16_t* kEmptySection = u"_$Empty$_";

  // The new document (owned by the caller) or null when the file cannot be
  // read. An empty file gives an empty document.
  static CIniFile* Load(const char16_t* path, int lineBufferSize = 256);
  // The same from an opened source (tool, fuzz targets).
  static CIniFile* LoadFrom(CIniByteSource& source, int lineBufferSize = 256);

  int GetSectionCount() const;
  // Name of the section at index in ascending order; empty when out of range.
  std::u16string GetSectionName(uint32_t index) const;
  bool HasSection(const std::u16string& section) const;
  bool HasKey(const std::u16string& section, const std::u16string& key) const;

  // out = the value; when the key is missing out = defaultValue, or out is
  // left unchanged when defaultValue is null.
  void GetString(const std::u16string& section, const std::u16string& key, std::u16string& out,
                 const char16_t* defaultValue) const;
  // True only for exactly "true" or "ON".
  bool GetBool(const std::u16string& section, const std::u16string& key, bool defaultValue) const;
  int32_t GetInt(const std::u16string& section, const std::u16string& key, int32_t defaultValue) const;
  float GetFloat(const std::u16string& section, const std::u16string& key, float defaultValue) const;
  double GetDouble(const std::u16string& section, const std::u16string& key, double defaultValue) const;

  // Only for an existing key: value := "true"/"false" (quoted flag kept).
  bool SetBool(const std::u16string& section, const std::u16string& key, bool value);

  // Writes the document to path, replacing the file atomically (a new file
  // beside it, flushed, renamed), so a power cut never leaves half a file.
  // False, with the old file untouched, when the file cannot be written or a
  // line would not read back as the same entry (longer than the line buffer
  // size - 1 bytes, a character with no 8-bit form, a key that would read as
  // a comment or header, a value whose quotes would be taken apart).
  // *reason (when given) names the refused line and why: "[S] k: the value's
  // double quotes would be taken apart by the reader".
  bool Save(const char16_t* path, std::string* reason = nullptr) const;
  // The normalised file text that Save writes; false as for Save.
  bool Serialize(std::string& out, std::string* reason = nullptr) const;

  const SectionMap& Sections() const { return sections_; }

 private:
  CIniFile() = default;
  static const std::u16string& SectionKey(const std::u16string& section);
  const Entry* Find(const std::u16string& section, const std::u16string& key) const;
  static int StoreEntry(const char16_t* section, const char16_t* key, const char16_t* value,
                        const bool* quoted, void* self);

  int32_t lineBufferSize_ = 256;
  SectionMap sections_;
};
