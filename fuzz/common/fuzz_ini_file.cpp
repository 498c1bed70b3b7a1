// CIniFile::Load on arbitrary bytes; what saves must load back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CIniMemorySource source(data, size);
  std::unique_ptr<CIniFile> doc(CIniFile::LoadFrom(source, 256));
  // Input that cannot be loaded is an accepted outcome, not a failure.
  if (!doc) return 0;
  doc->GetInt(u"", u"k", 0);
  doc->GetDouble(doc->GetSectionName(0), u"k", 0);
  std::string text;
  if (!doc->Serialize(text)) return 0;
  CIniMemorySource again(text.data(), text.size());
  std::unique_ptr<CIniFile> reloaded(CIniFile::LoadFrom(again, 256));
  std::string second;
  // Compares the two saved texts, not the input, so the first load may normalise what it read.
  // Failing to load or save again also aborts.
  if (!reloaded || !reloaded->Serialize(second) || second != text) std::abort();
  return 0;
}
