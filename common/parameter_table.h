// The table that ties each device global parameter's name (its INI key) to
// its variable, its type and, for texts, its buffer length, in the order in
// which the parameters are applied and listed.
#pragma once

#include <cstddef>
#include <cstdint>

enum eParameterType : int32_t {
  PARAM_BOOL = 0,    // one byte; "true" or "ON" gives true
  PARAM_INT = 3,     // signed 32-bit
  PARAM_FLOAT = 4,   // 32-bit floating point
  PARAM_DOUBLE = 5,  // 64-bit floating point
  PARAM_TEXT = 6,    // wide text buffer of maxLength characters
  PARAM_DATE = 11,   // sDATE, read with "%2hu.%2hu.%2hu"
};

struct sPARAMETER_ENTRY {
  int32_t type;       // eParameterType
  void* variable;     // the global that holds the value
  char16_t name[50];  // parameter name and INI key, terminator included
  int32_t maxLength;  // texts: buffer size in characters; 0 otherwise
};

extern const sPARAMETER_ENTRY g_asParameterTable[];
extern const size_t g_nParameterTableSize;  // 89
