/*
 * Loads an INI file into a map of sections and keys and answers typed lookups from it. The loaders
 * pass StoreEntry to the reader as a callback, with the new document as its context. Values stay
 * text and are converted at each Get call. Storing and looking up both go through SectionKey, so
 * the unnamed section is found under the same key it was stored under.
 */
#include "common/ini_file.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <new>

#include "common/ini_number.h"
#include "platform/fs/fs.h"

namespace {
const std::u16string kEmpty(CIniFile::kEmptySection);
}

// Returns a reference to the argument itself unless it is empty, so the result must not outlive
// the argument.
const std::u16string& CIniFile::SectionKey(const std::u16string& section) {
  return section.empty() ? kEmpty : section;
}

int CIniFile::StoreEntry(const char16_t* section, const char16_t* key, const char16_t* value,
                         const bool* quoted, void* self) {
  auto* doc = static_cast<CIniFile*>(self);
  // Creates the section and key on first sight; a repeated key overwrites, so "1" followed by "2"
  // leaves "2".
  Entry& entry = doc->sections_[SectionKey(section)][key];
  entry.quoted = *quoted;
  entry.value = value;
  return 0;
}

// Returns a document the caller must delete, or null. On a failed read or exhausted memory the
// partly filled document is freed, so no half-loaded one gets out.
CIniFile* CIniFile::LoadFrom(CIniByteSource& source, int lineBufferSize) {
  std::unique_ptr<CIniFile> doc(new (std::nothrow) CIniFile);
  if (!doc) return nullptr;
  doc->lineBufferSize_ = lineBufferSize;
  try {
    if (!COMMON_IniReadQuotedFrom(source, &StoreEntry, lineBufferSize, doc.get())) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return doc.release();
}

CIniFile* CIniFile::Load(const char16_t* path, int lineBufferSize) {
  std::unique_ptr<CIniFile> doc(new (std::nothrow) CIniFile);
  if (!doc) return nullptr;
  doc->lineBufferSize_ = lineBufferSize;
  try {
    if (!COMMON_IniReadQuoted(path, &StoreEntry, lineBufferSize, doc.get())) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return doc.release();
}

int CIniFile::GetSectionCount() const {
  return static_cast<int>(sections_.size());
}

// Walks from the first section in map order; an index past the end gives an empty name. The
// unnamed section comes back as kEmptySection.
std::u16string CIniFile::GetSectionName(uint32_t index) const {
  if (index >= sections_.size()) return {};
  auto it = sections_.begin();
  std::advance(it, index);
  return it->first;
}

bool CIniFile::HasSection(const std::u16string& section) const {
  return sections_.count(SectionKey(section)) != 0;
}

// Null covers both a missing section and a missing key. The pointer refers into the map, so it
// must not outlive the document.
const CIniFile::Entry* CIniFile::Find(const std::u16string& section, const std::u16string& key) const {
  auto s = sections_.find(SectionKey(section));
  if (s == sections_.end()) return nullptr;
  auto k = s->second.find(key);
  return k == s->second.end() ? nullptr : &k->second;
}

bool CIniFile::HasKey(const std::u16string& section, const std::u16string& key) const {
  return Find(section, key) != nullptr;
}

// A key present with an empty value yields that empty text, not the default. With no key and a
// null default, out stays unchanged.
void CIniFile::GetString(const std::u16string& section, const std::u16string& key, std::u16string& out,
                         const char16_t* defaultValue) const {
  if (const Entry* e = Find(section, key)) {
    out = e->value;
  } else if (defaultValue) {
    out = defaultValue;
  }
}

// The default serves only a missing key: "True", "on" or "1" read as false even when the default
// is true.
bool CIniFile::GetBool(const std::u16string& section, const std::u16string& key, bool defaultValue) const {
  const Entry* e = Find(section, key);
  if (!e) return defaultValue;
  return e->value == u"true" || e->value == u"ON";
}

int32_t CIniFile::GetInt(const std::u16string& section, const std::u16string& key,
                         int32_t defaultValue) const {
  const Entry* e = Find(section, key);
  return e ? IniParseInt(e->value) : defaultValue;
}

float CIniFile::GetFloat(const std::u16string& section, const std::u16string& key, float defaultValue) const {
  const Entry* e = Find(section, key);
  return e ? IniParseFloat(e->value) : defaultValue;
}

double CIniFile::GetDouble(const std::u16string& section, const std::u16string& key,
                           double defaultValue) const {
  const Entry* e = Find(section, key);
  return e ? IniParseDouble(e->value) : defaultValue;
}

// Changes an existing key only and returns false rather than adding one. An "ON" set to true
// becomes "true"; the quoted flag stays as loaded.
bool CIniFile::SetBool(const std::u16string& section, const std::u16string& key, bool value) {
  auto s = sections_.find(SectionKey(section));
  if (s == sections_.end()) return false;
  auto k = s->second.find(key);
  if (k == s->second.end()) return false;
  k->second.value = value ? u"true" : u"false";
  return true;
}
