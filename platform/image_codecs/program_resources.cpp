#include "platform/image_codecs/program_resources.h"

#include <map>
#include <mutex>
#include <utility>

namespace plat {

namespace {

struct Table {
  std::mutex lock;
  std::map<std::pair<uint32_t, uint32_t>, ResourceView> entries;  // (type, id)
};

// Built on first use, so registrations from other static initialisers
// never meet an unconstructed table.
Table& Resources() {
  static Table table;
  return table;
}

}  // namespace

ResourceRegistration::ResourceRegistration(uint32_t type, uint32_t id, uint16_t, const uint8_t* data,
                                           uint32_t size) {
  Table& t = Resources();
  std::lock_guard<std::mutex> guard(t.lock);
  t.entries[{type, id}] = ResourceView{data, size};
}

bool FindProgramResource(uint32_t id, uint32_t type, ResourceView* out) {
  if (!out) return false;
  Table& t = Resources();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.entries.find({type, id});
  if (it == t.entries.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace plat
