/*
 * Holds in memory which accessories are attached and how the command blocks stand. Each value is
 * an atomic of its own, so threads need no lock, but two values read in turn may belong to
 * different moments.
 */
#include "modules/accessory_view.h"

#include <atomic>

namespace modules {
namespace {
// Count must stay the last enumerator: it sizes the array and is not itself a valid index.
constexpr int kCount = static_cast<int>(Accessory::Count);
std::atomic<bool> g_attached[kCount];
std::atomic<uint32_t> g_blocksEnded{0};
std::atomic<bool> g_inBlock{false};
}  // namespace

void SetAccessoryAttached(Accessory a, bool attached) {
  g_attached[static_cast<int>(a)] = attached;
}
bool AccessoryAttached(Accessory a) {
  return g_attached[static_cast<int>(a)].load();
}

const char* AccessoryName(Accessory a) {
  switch (a) {
    case Accessory::Antenna:
      return "Antenna";
    case Accessory::Cable:
      return "Cable";
    case Accessory::DirAntenna:
      return "Dir. antenna";
    case Accessory::ExtDevice:
      return "Ext. device";
    case Accessory::ActiveAntennaHandle:
      return "Active handle";
    case Accessory::Count:
      break;
  }
  return "";
}

// A block is counted when it ends, not when it starts.
void NoteBlock(bool start) {
  g_inBlock = start;
  if (!start) g_blocksEnded.fetch_add(1);
}
uint32_t CommandBlocksEnded() {
  return g_blocksEnded.load();
}
bool InsideBlock() {
  return g_inBlock.load();
}

void ResetAccessoryView() {
  for (auto& a : g_attached) a = false;
  g_blocksEnded = 0;
  g_inBlock = false;
}

}  // namespace modules
