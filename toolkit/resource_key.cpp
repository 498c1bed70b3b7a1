// Key registration (resource_key.h).
#include "toolkit/resource_key.h"

int32_t CResourceKeyRegistry::Register(CResourceKey* key) {
  keys.push_back(key);
  return next++;
}

CResourceKey::CResourceKey(CResourceKeyRegistry& registry, const plat::WChar* keyName)
    : index(0), name(keyName) {
  index = registry.Register(this);
}

// Function-local statics: a registry exists before the first key of any
// translation unit registers, whatever the order of static initialisation.
CResourceKeyRegistry& ColourKeyRegistry() {
  static CResourceKeyRegistry r;
  return r;
}
