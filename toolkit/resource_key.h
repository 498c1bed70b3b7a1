// Symbolic resource keys: a global object per key carrying its name and the
// index a registry gave it at program start, in definition order. Lookups
// by key object cost an array read and no string comparison.
#pragma once

#include <cstdint>
#include <list>

#include "platform/text/text.h"

class CResourceKey;

class CResourceKeyRegistry {
 public:
  // Takes the next index and appends the key (not owned).
  int32_t Register(CResourceKey* key);
  int32_t Size() const { return int32_t(keys.size()); }
  const std::list<CResourceKey*>& Keys() const { return keys; }

 private:
  int32_t next = 0;
  std::list<CResourceKey*> keys;
};

class CResourceKey {
 public:
  CResourceKey(CResourceKeyRegistry& registry, const plat::WChar* keyName);
  CResourceKey(const CResourceKey&) = delete;
  CResourceKey& operator=(const CResourceKey&) = delete;
  int32_t index;
  plat::WString name;
};

// The two registries, created before the first key registers.
CResourceKeyRegistry& ColourKeyRegistry();
CResourceKeyRegistry& TextKeyRegistry();
