// Names of a store's record files, relative to the store root:
//   single record:        "%04X\"  (record index / 9999)      "%04X___M.ext"
//   series index:         "%04X%04X\" (record index, 0)        "%04X___S.ext"
//   series measurement m: "%04X%04X\" (record index, m / 9999) "%04X%04X.ext"
// Numbers are upper-case hexadecimal; type files use a type extension.
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "datalogger/store_layout.h"

// dirOut and nameOut (kDL_PATH_CHARS each) receive the full directory (with
// its trailing '\') and the full path of the record's main file. 404 for a
// record index or measurement number beyond the store's limits.
eReturnCode DL_BuildFileName(const sDL_STORE& s, uint32_t index, uint32_t measurement, bool series,
                             char16_t* dirOut, char16_t* nameOut);
// The same for the additional file type `type` (0-9; 404 for others or an
// unused type).
eReturnCode DL_BuildTypeFileName(const sDL_STORE& s, uint32_t index, uint32_t measurement, bool series,
                                 char16_t* dirOut, char16_t* nameOut, uint32_t type);
// The type file beside a main file named by DL_BuildFileName: the same path
// with the type extension in place of the store's extension, as
// DL_BuildTypeFileName would give it, without formatting the name again.
// 404 for an unused type or a path too long.
eReturnCode DL_TypeFileBeside(const sDL_STORE& s, const char16_t* mainFile, uint32_t type, char16_t* nameOut);

// Parses a file name (without directory): the first four characters give
// the record index, the next four the measurement number, each hexadecimal
// (a character 0x2A-0x3F counts with its low four bits, a-f/A-F as 10-15,
// anything else ends the number). An eighth character 'S' marks a series
// index, 'M' a single record's measurement 1; a non-zero measurement number
// marks a series file. 404 for a record index above 16000 or a measurement
// above 16384.
eReturnCode DL_ParseFileName(const char16_t* name, uint32_t* index, uint32_t* measurement, bool* series);
