// The exhaustive check of the fixed-point field: every one of the 2^32 bit
// patterns of a 4-byte real, in the two settings the layouts use (width 12
// with 6 and with 5 decimals), against the independent oracle: the field
// function and the rule (which it takes for every other setting) both.
//
//   fixed_field_sweep [--threads N] [--general]
//
// --general instead walks a stride through the patterns and gives each one
// another width (1 to 64) and number of decimals (0 to 20) in turn, for the
// paths the two layouts never reach.
//
// Prints its progress and a final "N mismatches"; exits with 1 on any.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fields/field_format.h"
#include "fields/fixed_field.h"
#include "long/fixed_field_oracle.h"

namespace {

using grid2asc::fields::format_fixed_field;
using grid2asc::fields::format_fixed_field_general;
using grid2asc::fields::MAX_DECIMALS;
using grid2asc::fields::MAX_FIELD_WIDTH;
namespace oracle = grid2asc::testing;

constexpr std::uint64_t MAGNITUDES = std::uint64_t{1} << 31;  // sign bit clear
constexpr std::uint64_t CHUNK = std::uint64_t{1} << 16;
constexpr int MISMATCHES_SHOWN = 20;
constexpr std::uint64_t GENERAL_STRIDE = 7;

class Sweep {
 public:
  explicit Sweep(bool general) : general_(general) {}

  void run_worker() {
    for (;;) {
      const std::uint64_t chunk = next_chunk_.fetch_add(1);
      const std::uint64_t first = chunk * CHUNK;
      if (first >= MAGNITUDES) return;
      for (std::uint64_t magnitude = first; magnitude < first + CHUNK; ++magnitude) {
        if (general_) {
          if (magnitude % GENERAL_STRIDE == 0) check_general(static_cast<std::uint32_t>(magnitude));
        } else {
          check_layouts(static_cast<std::uint32_t>(magnitude));
        }
      }
      magnitudes_done_.fetch_add(CHUNK);
    }
  }

  std::uint64_t magnitudes_done() const { return magnitudes_done_.load(); }
  std::uint64_t fields_checked() const { return fields_checked_.load(); }
  std::uint64_t mismatches() const { return mismatches_.load(); }

 private:
  void check_layouts(std::uint32_t magnitude) {
    static constexpr int DECIMALS[] = {6, 5};
    const bool special = ((magnitude >> 23) & 0xFF) == 0xFF;
    oracle::DecimalExpansion expansion{};
    if (!special) expansion = oracle::exact_expansion(magnitude);
    std::uint64_t checked = 0;
    for (const std::uint32_t sign : {0U, 0x80000000U}) {
      for (const int decimals : DECIMALS) {
        compare(expansion, magnitude | sign, 12, decimals);
        ++checked;
      }
    }
    fields_checked_.fetch_add(checked, std::memory_order_relaxed);
  }

  void check_general(std::uint32_t magnitude) {
    const bool special = ((magnitude >> 23) & 0xFF) == 0xFF;
    oracle::DecimalExpansion expansion{};
    if (!special) expansion = oracle::exact_expansion(magnitude);
    // Successive patterns of the stride take successive settings, so every
    // setting meets every region of the patterns.
    const std::uint64_t turn = magnitude / GENERAL_STRIDE;
    const int width = 1 + static_cast<int>(turn % MAX_FIELD_WIDTH);
    const int decimals = static_cast<int>((turn / MAX_FIELD_WIDTH) % (MAX_DECIMALS + 1));
    compare(expansion, magnitude, width, decimals);
    compare(expansion, magnitude | 0x80000000U, width, decimals);
    fields_checked_.fetch_add(2, std::memory_order_relaxed);
  }

  void compare(const oracle::DecimalExpansion& expansion, std::uint32_t bits, int width, int decimals) {
    char expected[MAX_FIELD_WIDTH];
    char actual[MAX_FIELD_WIDTH];
    if (!oracle::oracle_special(bits, width, expected)) {
      oracle::oracle_fixed_field(expansion, (bits >> 31) != 0, width, decimals, expected);
    }
    format_fixed_field(bits, width, decimals, actual);
    report_difference("", bits, width, decimals, actual, expected);
    format_fixed_field_general(bits, width, decimals, actual);
    report_difference(" (the rule)", bits, width, decimals, actual, expected);
  }

  void report_difference(const char* path, std::uint32_t bits, int width, int decimals, const char* actual,
                         const char* expected) {
    if (std::memcmp(expected, actual, static_cast<std::size_t>(width)) == 0) return;
    if (mismatches_.fetch_add(1) < MISMATCHES_SHOWN) {
      const std::lock_guard<std::mutex> lock(print_mutex_);
      std::printf("mismatch%s: bits %08X width %d decimals %d: got \"%.*s\", want \"%.*s\"\n", path,
                  static_cast<unsigned>(bits), width, decimals, width, actual, width, expected);
      std::fflush(stdout);
    }
  }

  const bool general_;
  std::atomic<std::uint64_t> next_chunk_{0};
  std::atomic<std::uint64_t> magnitudes_done_{0};
  std::atomic<std::uint64_t> fields_checked_{0};
  std::atomic<std::uint64_t> mismatches_{0};
  std::mutex print_mutex_;
};

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  bool general = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else if (argument == "--general") {
      general = true;
    } else {
      std::fprintf(stderr, "usage: %s [--threads N] [--general]\n", argv[0]);
      return 2;
    }
  }

  std::printf("%s: all 2^32 bit patterns%s, %u threads\n",
              general ? "general settings" : "width 12, 6 and 5 decimals", general ? " at a stride of 7" : "",
              threads);
  std::fflush(stdout);

  Sweep sweep(general);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back([&sweep] { sweep.run_worker(); });

  const auto seconds_since_start = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double next_report = 10.0;
  while (sweep.magnitudes_done() < MAGNITUDES) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (seconds_since_start() >= next_report) {
      std::printf("%5.1f%% of the patterns after %.0f s, %llu mismatches so far\n",
                  100.0 * static_cast<double>(sweep.magnitudes_done()) / static_cast<double>(MAGNITUDES),
                  seconds_since_start(), static_cast<unsigned long long>(sweep.mismatches()));
      std::fflush(stdout);
      next_report += 10.0;
    }
  }
  for (auto& worker : workers) worker.join();

  std::printf("checked %llu fields in %.1f s\n", static_cast<unsigned long long>(sweep.fields_checked()),
              seconds_since_start());
  std::printf("%llu mismatches\n", static_cast<unsigned long long>(sweep.mismatches()));
  return sweep.mismatches() == 0 ? 0 : 1;
}
