// The cost of the hardware initialisation and of a DDC base setup (1337
// register writes) against the in-process virtual instrument, beside the
// cost of one empty request through the same DDC channel: a base setup's
// per-request cost should stay within 2x of that floor.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "hwdriver/ddc.h"
#include "hwdriver/ddc_base_setups.h"
#include "hwdriver/hwd_init.h"
#include "platform/devio/ddc_requests.h"
#include "platform/devio/devio.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_root.h"
#include "sim/instrument.h"

namespace {

// One virtual instrument for the whole run, on a virtual clock so that the
// fixed waits of the initialisation cost no real time.
struct Bench {
  std::filesystem::path root;
  plat::VirtualClock clock{1000};
  std::unique_ptr<plat::ScopedClock> scoped;
  std::shared_ptr<sim::Instrument> instrument;
  Bench() {
    root =
        std::filesystem::temp_directory_path() / ("ulmix-bench-rf-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root / "fs");
    plat::SetDeviceRoot(root);
    scoped = std::make_unique<plat::ScopedClock>(clock);
    instrument = sim::Instrument::Create(root);
    plat::devio::SetBackend(instrument);
  }
  ~Bench() {
    plat::devio::SetBackend(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Bench& Instance() {
  static Bench b;
  return b;
}

void BM_EmptyDdcRequest(benchmark::State& state) {
  Instance();
  auto device = plat::devio::Device::Open(u"DDC1:");
  for (auto _ : state) benchmark::DoNotOptimize(device->IoControl(kIOCTL_DDC_INIT, nullptr, 0, nullptr, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyDdcRequest);

void BM_DdcSetBaseSetup(benchmark::State& state) {
  Instance();
  DDC_OpenChannel();
  for (auto _ : state) benchmark::DoNotOptimize(DDC_SetBaseSetup(46));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kDDC_BASE_SETUP_RECORDS));
  state.counters["ns_per_request"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kDDC_BASE_SETUP_RECORDS),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DdcSetBaseSetup)->Unit(benchmark::kMillisecond);

void BM_HwdInit(benchmark::State& state) {
  Instance();
  for (auto _ : state) benchmark::DoNotOptimize(HWD_Init());
}
BENCHMARK(BM_HwdInit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
