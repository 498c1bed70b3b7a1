// Colour keys and their default colours, defined in the order of
// colour_key_list.h, which is their registration order.
#include "toolkit/colour_keys.h"

#define ULMIX_DEFINE_COLOUR_KEY(name, colour) CResourceKey name(ColourKeyRegistry(), u"" #name);
ULMIX_COLOUR_KEYS(ULMIX_DEFINE_COLOUR_KEY)
#undef ULMIX_DEFINE_COLOUR_KEY

#define ULMIX_COLOUR_DEFAULT(name, colour) {&name, colour},
const sCOLOUR_DEFAULT g_asColourDefaults[] = {ULMIX_COLOUR_KEYS(ULMIX_COLOUR_DEFAULT)};
#undef ULMIX_COLOUR_DEFAULT
