// The colour keys of the user interface as objects, one for each entry of
// colour_key_list.h, with the table of their default colours.
#pragma once

#include "toolkit/colour_key_list.h"
#include "toolkit/resource_key.h"

#define ULMIX_DECLARE_COLOUR_KEY(name, colour) extern CResourceKey name;
ULMIX_COLOUR_KEYS(ULMIX_DECLARE_COLOUR_KEY)
#undef ULMIX_DECLARE_COLOUR_KEY

struct sCOLOUR_DEFAULT {
  // Held by address, so the index is read from the key when the defaults are applied, not when
  // this table is built.
  const CResourceKey* key;
  // Red sits in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue.
  uint32_t colour;  // 0x00BBGGRR
};
// The default colour of every colour key, in registration order.
#define ULMIX_COUNT_COLOUR_KEY(name, colour) +1
extern const sCOLOUR_DEFAULT g_asColourDefaults[0 ULMIX_COLOUR_KEYS(ULMIX_COUNT_COLOUR_KEY)];
#undef ULMIX_COUNT_COLOUR_KEY
