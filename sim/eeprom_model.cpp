// The 4 KiB page EEPROM: pointer, page wrap and write cycle.
#include "sim/eeprom_model.h"

#include <algorithm>
#include <cstring>

#include "sim/timebase.h"

namespace sim {
namespace {

struct PageWriteCut {
  EepromModel::PageWriteLimit limit;
  std::function<void()> cut;
};
std::mutex g_cutMutex;
std::shared_ptr<const PageWriteCut> g_cut;
std::atomic<uint64_t> g_pageWrites{0};

}  // namespace

void EepromModel::SetPageWriteCut(PageWriteLimit limit, std::function<void()> cut) {
  std::lock_guard lock(g_cutMutex);
  g_cut = limit && cut ? std::make_shared<const PageWriteCut>(PageWriteCut{std::move(limit), std::move(cut)})
                       : nullptr;
}

EepromModel::EepromModel(std::shared_ptr<HardwareState> state, std::string imageName)
    : state_(std::move(state)), imageName_(std::move(imageName)) {}

SharedBlock EepromModel::Image() {
  return state_->Persistent(imageName_, kEepromSize, 0xFF);
}

bool EepromModel::Acknowledges(uint64_t atMicros) {
  if (present_ && !present_()) return false;
  std::lock_guard lock(mutex_);
  return atMicros >= busyUntil_;
}

bool EepromModel::Write(const uint8_t* data, size_t length) {
  std::lock_guard lock(mutex_);
  if (length == 0) return true;
  // The first two bytes set the address pointer (high byte first); only the
  // twelve address bits of a 4 KiB part count.
  if (length < 2) {
    pointer_ = static_cast<uint16_t>((pointer_ & 0x00FF) | ((data[0] & 0x0F) << 8));
    return true;
  }
  pointer_ = static_cast<uint16_t>(((data[0] << 8) | data[1]) & (kEepromSize - 1));
  if (length == 2) return true;
  HardwareState::Lock l(*state_);
  SharedBlock img = Image();
  if (!img.data) return false;
  // Data beyond a page boundary wraps to the start of the same page, as the
  // part's page buffer does: a driver that does not split pages overwrites
  // the beginning of its own page.
  const size_t pageBase = pointer_ & ~(kEepromPageSize - 1);
  size_t offset = pointer_ & (kEepromPageSize - 1);
  std::shared_ptr<const PageWriteCut> cut;
  {
    std::lock_guard cutLock(g_cutMutex);
    cut = g_cut;
  }
  const size_t count = length - 2;
  const uint64_t ordinal = ++g_pageWrites;
  const size_t reach = cut ? std::min(count, cut->limit(ordinal, count)) : count;
  for (size_t i = 0; i < count; ++i) {
    if (i == reach) cut->cut();
    img.data[pageBase + offset] = data[2 + i];
    offset = (offset + 1) % kEepromPageSize;
  }
  pointer_ = static_cast<uint16_t>(pageBase + offset);
  writePending_ = true;
  return true;
}

bool EepromModel::Read(uint8_t* data, size_t length) {
  std::lock_guard lock(mutex_);
  HardwareState::Lock l(*state_);
  SharedBlock img = Image();
  if (!img.data) return false;
  // Sequential reads run through the whole array and wrap at its end.
  for (size_t i = 0; i < length; ++i) {
    data[i] = img.data[pointer_];
    pointer_ = static_cast<uint16_t>((pointer_ + 1) & (kEepromSize - 1));
  }
  return true;
}

void EepromModel::Stop(uint64_t atMicros) {
  std::lock_guard lock(mutex_);
  if (!writePending_) return;
  writePending_ = false;
  busyUntil_ = atMicros + writeCycleMicros_;
  writeCycles_.fetch_add(1);
}

void EepromModel::Poke(size_t address, const void* data, size_t length) {
  HardwareState::Lock l(*state_);
  SharedBlock img = Image();
  if (!img.data || address >= kEepromSize) return;
  std::memcpy(img.data + address, data, std::min(length, kEepromSize - address));
}

void EepromModel::Peek(size_t address, void* out, size_t length) {
  HardwareState::Lock l(*state_);
  SharedBlock img = Image();
  std::memset(out, 0xFF, length);
  if (!img.data || address >= kEepromSize) return;
  std::memcpy(out, img.data + address, std::min(length, kEepromSize - address));
}

void EepromModel::Fill(uint8_t value) {
  HardwareState::Lock l(*state_);
  SharedBlock img = Image();
  if (img.data) std::memset(img.data, value, img.size);
}

}  // namespace sim
