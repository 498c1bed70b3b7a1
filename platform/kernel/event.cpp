// Events: a flag and a wait word, in a shared block for named events and in
// private memory for unnamed ones. Nothing is locked: Set raises the flag and
// bumps the word, a waiter of an auto-reset event takes the flag with one
// compare-and-swap, so exactly one waiter gets each Set.
#include <atomic>
#include <cstdint>
#include <new>
#include <string>

#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"
#include "platform/kernel/shared_block.h"
#include "platform/kernel/sync.h"

namespace plat {
namespace {

struct EventBlock {
  std::atomic<uint32_t> word;  // incremented by every Set
  std::atomic<uint32_t> signalled;
  uint32_t manualReset;
  uint32_t reserved;
};
static_assert(sizeof(EventBlock) == 16);

void InitEventBlock(EventBlock* b, bool manualReset, bool initialState) {
  b->word.store(0);
  b->signalled.store(initialState ? 1 : 0);
  b->manualReset = manualReset ? 1 : 0;
}

}  // namespace

struct Event::Impl {
  std::shared_ptr<detail::SharedBlock> block;
  EventBlock local{};
  EventBlock* b = nullptr;
  uint64_t id = 0;
  std::string what;
};

Event::Event() : impl_(std::make_unique<Impl>()) {}
Event::~Event() = default;

std::unique_ptr<Event> Event::Create(WStringView name, bool manualReset, bool initialState) {
  std::unique_ptr<Event> event(new Event());
  Impl& impl = *event->impl_;
  bool created = true;
  if (name.empty()) {
    InitEventBlock(&impl.local, manualReset, initialState);
    impl.b = &impl.local;
    impl.id = NewLocalWaitId();
    impl.what = "an event";
  } else {
    // An existing event keeps its own reset mode and state.
    impl.block = detail::SharedBlock::Open(
        "event", name, sizeof(EventBlock),
        [&](void* p) { InitEventBlock(new (p) EventBlock, manualReset, initialState); }, &created);
    if (!impl.block) return nullptr;
    impl.b = static_cast<EventBlock*>(impl.block->Payload());
    impl.id = detail::SharedBlock::Identity("event", name);
    impl.what = "event \"" + WideToUtf8(name) + "\"";
  }
  SetLastError(created ? err::kSuccess : err::kAlreadyExists);
  return event;
}

void Event::Set() {
  EventBlock* b = impl_->b;
  b->signalled.store(1);
  b->word.fetch_add(1);
  CurrentClock().Wake(WaitSite{&b->word, impl_->id, impl_->what.c_str()});
}

void Event::Reset() {
  impl_->b->signalled.store(0);
}

WaitResult Event::Wait(uint32_t timeoutMs) {
  EventBlock* b = impl_->b;
  Clock& clock = CurrentClock();
  const WaitSite site{&b->word, impl_->id, impl_->what.c_str()};
  const uint64_t deadline = timeoutMs == 0 ? 0 : DeadlineAfterMs(clock, timeoutMs);
  const bool got = WaitUntil(clock, site, deadline, [b] {
    if (b->manualReset) return b->signalled.load() != 0;
    uint32_t one = 1;
    return b->signalled.compare_exchange_strong(one, 0);
  });
  if (!got) {
    SetLastError(err::kTimeout);
    return WaitResult::Timeout;
  }
  return WaitResult::Acquired;
}

}  // namespace plat
