// The colour scheme tables (colour_scheme.h).
#include "toolkit/colour_scheme.h"

uint32_t* g_aulDefaultScheme = nullptr;
uint32_t* g_aulUserScheme = nullptr;

namespace {
// Length of both tables; while it is 0, InRange refuses every key.
int32_t g_nSchemeSize = 0;

bool InRange(const CResourceKey& key) {
  return key.index >= 0 && key.index < g_nSchemeSize;
}
}  // namespace

void InitDefaultColourScheme() {
  // Tables are allocated once and keep their size. A later call clears the user colours and
  // reapplies the defaults, but keys registered in between stay out of range until
  // FreeColourScheme has run.
  if (!g_aulDefaultScheme && !g_aulUserScheme) {
    const int32_t n = ColourKeyRegistry().Size();
    if (n > 0) {
      g_aulDefaultScheme = new uint32_t[size_t(n)]();
      g_aulUserScheme = new uint32_t[size_t(n)]();
      g_nSchemeSize = n;
    }
  }
  ResetUserScheme();
  if (g_aulDefaultScheme) {
    for (const sCOLOUR_DEFAULT& d : g_asColourDefaults) {
      if (InRange(*d.key)) g_aulDefaultScheme[d.key->index] = d.colour;
    }
  }
}

uint32_t GetSchemeColour(const CResourceKey& key) {
  if (!InRange(key)) return 0;
  if (g_aulUserScheme && g_aulUserScheme[key.index] != COLOUR_NOT_SET) return g_aulUserScheme[key.index];
  if (g_aulDefaultScheme) return g_aulDefaultScheme[key.index];
  return 0;
}

void FreeColourScheme() {
  delete[] g_aulDefaultScheme;
  delete[] g_aulUserScheme;
  g_aulDefaultScheme = nullptr;
  g_aulUserScheme = nullptr;
  g_nSchemeSize = 0;
}

bool SetUserSchemeColour(const CResourceKey& key, uint32_t colour) {
  if (!g_aulUserScheme || !InRange(key)) return false;
  // The top byte is dropped before storing, so 0xFF010101 becomes COLOUR_NOT_SET and clears the
  // entry as well.
  g_aulUserScheme[key.index] = colour & 0xFFFFFF;
  return true;
}

void ResetUserScheme() {
  if (!g_aulUserScheme) return;
  // Filling with the marker rather than 0 keeps black available as a user colour.
  for (int32_t i = 0; i < g_nSchemeSize; ++i) g_aulUserScheme[i] = COLOUR_NOT_SET;
}
