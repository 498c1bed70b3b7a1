// Two competing cases measured fairly: alternately (A, B, A, B ...) in the
// same run, so that a machine that warms up, throttles or is disturbed by
// another build treats both alike, and compared by their medians.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

struct Medians {
  double a = 0, b = 0;  // seconds per round
  double Ratio() const { return b > 0 ? a / b : 0; }
};

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs setup (untimed) before each timed call; rounds of A then B.
inline Medians Interleave(int rounds, const std::function<void()>& a, const std::function<void()>& b,
                          const std::function<void()>& setupA = {},
                          const std::function<void()>& setupB = {}) {
  std::vector<double> ta, tb;
  auto timed = [](const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int r = 0; r < rounds; ++r) {
    if (setupA) setupA();
    ta.push_back(timed(a));
    if (setupB) setupB();
    tb.push_back(timed(b));
  }
  return Medians{Median(ta), Median(tb)};
}

// A positive count from the environment variable name (ULMIX_BENCH_ROUNDS,
// ULMIX_BENCH_RECORDS), else fallback.
inline int EnvCount(const char* name, int fallback) {
  const char* n = std::getenv(name);
  return n && std::atoi(n) > 0 ? std::atoi(n) : fallback;
}

// A fresh folder under TMPDIR (std::filesystem::temp_directory_path honours
// it), removed with everything in it when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
      std::filesystem::permissions(
          e.path(), std::filesystem::perms::owner_all,
          std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace bench
