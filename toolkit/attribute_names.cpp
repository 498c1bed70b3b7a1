// Attribute names (attribute_names.h).
#include "toolkit/attribute_names.h"

// A namespace-scope const has internal linkage by default; the header's extern declarations make
// these visible elsewhere.
const plat::WString g_wstrATTRIBUTE_NAME = u"name";
const plat::WString g_wstrATTRIBUTE_INFO = u"info";
const plat::WString g_wstrATTRIBUTE_VERSION_INDEX = u"VersionIndex";
const plat::WString g_wstrATTRIBUTE_TEMPORARY = u"temporary";
