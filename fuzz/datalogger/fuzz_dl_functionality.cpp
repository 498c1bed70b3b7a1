// A functionality file as a document, and the flags computed from it.
#include <memory>

#include "common/ini_file.h"
#include "common/ini_reader.h"
#include "datalogger/functionality.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CIniMemorySource source(data, size);
  std::unique_ptr<CIniFile> doc(CIniFile::LoadFrom(source, 256));
  if (!doc) return 0;
  for (bool& f : g_abFctnalityAvailable) f = false;
  DL_ComputeFunctionalityFlags(*doc);
  return 0;
}
