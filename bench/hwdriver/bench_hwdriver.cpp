// The hardware layer's hot paths, each beside its physical limit or a peer
// measured in the same run:
//  - a 318-byte identity write against pages x write cycle + bus time of the
//    simulated part (ratio, and the polling transfers it took);
//  - CalcChecksum32 over 480,000 bytes against memchr over the same bytes,
//    warm against warm and cold against cold (goal: 0.8 of memchr);
//  - GetBatteryState.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/support/interleave.h"
#include "hwdriver/battery.h"
#include "hwdriver/checksum.h"
#include "hwdriver/eeprom.h"
#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "platform/fs/fs.h"
#include "sim/factory_hw.h"
#include "sim/i2c_bus.h"
#include "sim/instrument.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_IdentityWrite(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / ("ulmix-bench-hw-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  plat::SetDeviceRoot(root);
  std::string error;
  sim::LayOutFactoryHardware(root, false, &error);
  auto inst = sim::Instrument::Create(root, &error);
  plat::devio::SetBackend(inst);
  I2C_Init(2);
  I2C_SetFrequency(2, 100000);
  std::vector<uint8_t> record(318, 0x5A);
  const uint32_t address = 192, length = 318;
  // The limit: every chunk's bits, one acknowledged poll per chunk, and a
  // write cycle per chunk.
  uint64_t limitMicros = 0;
  uint32_t chunks = 0;
  for (uint32_t a = address, left = length; left;) {
    const uint32_t n = std::min<uint32_t>(left, 32 - a % 32);
    const uint64_t bits = 2 + 9 * (1 + 2 + n) + 2 + 9 * 3;
    limitMicros +=
        (bits * 1000000 + 99999) / 100000 + inst->Eeprom(sim::EepromId::CpuModule)->WriteCycleMicros();
    a += n;
    left -= n;
    ++chunks;
  }
  double total = 0;
  uint64_t polls = 0, runs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (EEPROM_Write(&sCpuModuleEeprom, address, record.data(), length) != RC_OK)
      state.SkipWithError("write failed");
    total += Seconds(t0, std::chrono::steady_clock::now());
    polls += EEPROM_LastWritePolls();
    ++runs;
  }
  state.counters["limit_ms"] = limitMicros / 1000.0;
  state.counters["ratio_to_limit"] = (total / runs) / (limitMicros / 1e6);
  state.counters["polls"] = double(polls) / runs;
  state.counters["chunks"] = chunks;
  I2C_DeInit(2);
  plat::devio::SetBackend(nullptr);
  inst.reset();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_IdentityWrite)->Unit(benchmark::kMillisecond)->Iterations(20);

// The checksum reads every byte once, as memchr does: warm against warm (the
// same 480,000 bytes, in the caches), and cold against cold (each round a
// stretch of a 256 MiB buffer not touched for a while). Interleaved, medians.
void BM_CalcChecksum32(benchmark::State& state) {
  std::vector<uint8_t> buf(480000);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 131 + 7) | 1;  // no zero byte
  static std::vector<uint8_t> big(256u << 20, 1);
  const uint32_t n = static_cast<uint32_t>(buf.size());
  constexpr int kWarmReps = 200;
  size_t offset = 0;
  auto nextCold = [&] {
    offset = (offset + (8u << 20)) % (big.size() - n);  // far from the last one: not in any cache
    return big.data() + offset;
  };
  for (auto _ : state) {
    const bench::Medians warm = bench::Interleave(
        15,
        [&] {
          for (int r = 0; r < kWarmReps; ++r) benchmark::DoNotOptimize(CalcChecksum32(buf.data(), n));
        },
        [&] {
          for (int r = 0; r < kWarmReps; ++r) benchmark::DoNotOptimize(std::memchr(buf.data(), 0, n));
        });
    std::vector<double> coldChecksum, coldMemchr;
    for (int r = 0; r < 31; ++r) {
      const uint8_t* a = nextCold();
      auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(CalcChecksum32(a, n));
      coldChecksum.push_back(Seconds(t0, std::chrono::steady_clock::now()));
      const uint8_t* b = nextCold();
      t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(std::memchr(b, 0, n));
      coldMemchr.push_back(Seconds(t0, std::chrono::steady_clock::now()));
    }
    const double cc = bench::Median(coldChecksum), cm = bench::Median(coldMemchr);
    state.SetIterationTime(warm.a / kWarmReps);
    state.counters["warm_checksum_GBps"] = n / (warm.a / kWarmReps) / 1e9;
    state.counters["warm_memchr_GBps"] = n / (warm.b / kWarmReps) / 1e9;
    state.counters["warm_ratio_to_memchr"] = warm.b / warm.a;
    state.counters["cold_checksum_GBps"] = n / cc / 1e9;
    state.counters["cold_memchr_GBps"] = n / cm / 1e9;
    state.counters["cold_ratio_to_memchr"] = cm / cc;
  }
}
BENCHMARK(BM_CalcChecksum32)->Iterations(1)->UseManualTime();

void BM_GetBatteryState(benchmark::State& state) {
  const auto root =
      std::filesystem::temp_directory_path() / ("ulmix-bench-batt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "fs");
  plat::fs::SetDeviceRoot(root);
  std::string text = "[Filter]\nFilterSizeVltge=10\n";
  for (int r = 0; r < 20; ++r) {
    text += "[" + std::to_string(r) + "]\nTemp=" + std::to_string(r * 3) + "\n";
    const char* levels[] = {"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "5", "0"};
    for (int j = 0; j < 12; ++j) text += std::string(levels[j]) + "=" + std::to_string(8.4 - 0.15 * j) + "\n";
  }
  plat::fs::WriteFileAtomic(u"\\b.bci", text.data(), text.size());
  GetBattIniFile(u"\\b.bci");
  uint16_t capacity = 0;
  float v = 7.0f;
  for (auto _ : state) {
    GetBatteryState(v, 25.0f, &capacity);
    v = v > 8.3f ? 7.0f : v + 0.01f;
    benchmark::DoNotOptimize(capacity);
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_GetBatteryState);

}  // namespace

BENCHMARK_MAIN();
