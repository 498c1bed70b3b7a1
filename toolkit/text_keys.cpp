// Text keys, defined in the order of text_key_list.h, which is their
// registration order.
#include "toolkit/text_keys.h"

#define ULMIX_DEFINE_TEXT_KEY(name) CResourceKey name(TextKeyRegistry(), u"" #name);
ULMIX_TEXT_KEYS(ULMIX_DEFINE_TEXT_KEY)
#undef ULMIX_DEFINE_TEXT_KEY

// Defined beside the keys, so that whoever uses the registry links them.
CResourceKeyRegistry& TextKeyRegistry() {
  static CResourceKeyRegistry r;
  return r;
}
