// Every bit pattern of a 4-byte real through the fast path beside the rule:
// the row kernel on single fields (width 12 with 6 and with 5 decimals), on
// a line of six and on two lines at once, against the rule one value at a
// time (which the fixed-field sweep checks against its oracle). Uses all
// cores.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "fields/field_format.h"
#include "fields/fixed_field.h"
#include "fields/row_fields.h"

namespace {

using grid2asc::fields::format_fixed_field;
using grid2asc::fields::format_fixed_field_general;
using grid2asc::fields::format_row_fields;
namespace row_fields = grid2asc::fields::row_fields;

constexpr std::uint64_t ALL_PATTERNS = std::uint64_t{1} << 32;
constexpr std::size_t LINE = 6;
constexpr std::size_t TWO_LINES = 2 * LINE;
constexpr std::size_t WIDTH = 12;
constexpr std::size_t GAP = 2;  // room for a line end between two lines

std::atomic<std::uint64_t> mismatches{0};

void report(const char* path, std::uint32_t bits, const char* got, const char* expected) {
  if (mismatches++ < 20) {
    std::printf("%s: %08x gives \"%.12s\", the rule \"%.12s\"\n", path, bits, got, expected);
  }
}

void sweep(std::uint64_t first, std::uint64_t step) {
  std::array<float, TWO_LINES> values{};
  char lines[TWO_LINES * WIDTH + GAP];
  char expected[TWO_LINES][WIDTH];
  char single[WIDTH];
  char header_rule[WIDTH];
  for (std::uint64_t base = first; base < ALL_PATTERNS; base += step) {
    for (std::size_t i = 0; i < TWO_LINES; ++i) {
      const auto bits = static_cast<std::uint32_t>((base + i) & 0xFFFFFFFFU);
      values[i] = std::bit_cast<float>(bits);
      format_fixed_field_general(bits, WIDTH, 6, expected[i]);
      format_fixed_field(bits, WIDTH, 6, single);
      if (std::memcmp(single, expected[i], WIDTH) != 0)
        report("single, 6 decimals", bits, single, expected[i]);
      format_fixed_field_general(bits, WIDTH, 5, header_rule);
      format_fixed_field(bits, WIDTH, 5, single);
      if (std::memcmp(single, header_rule, WIDTH) != 0)
        report("single, 5 decimals", bits, single, header_rule);
    }
    format_row_fields(std::span<const float>(values).first(LINE), lines);
    format_row_fields(std::span<const float>(values).subspan(LINE), lines + LINE * WIDTH);
    for (std::size_t i = 0; i < TWO_LINES; ++i) {
      if (std::memcmp(lines + i * WIDTH, expected[i], WIDTH) != 0) {
        report("line", std::bit_cast<std::uint32_t>(values[i]), lines + i * WIDTH, expected[i]);
      }
    }
    if (row_fields::format_two_lines_avx2(values, GAP, lines)) {
      for (std::size_t i = 0; i < TWO_LINES; ++i) {
        const char* got = lines + i * WIDTH + (i >= LINE ? GAP : 0);
        if (std::memcmp(got, expected[i], WIDTH) != 0) {
          report("two lines", std::bit_cast<std::uint32_t>(values[i]), got, expected[i]);
        }
      }
    }
  }
}

}  // namespace

int main() {
  const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  std::printf("row path with AVX2: %s; %u threads\n", row_fields::avx2_in_use() ? "yes" : "no", threads);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back(sweep, std::uint64_t{t} * TWO_LINES, std::uint64_t{threads} * TWO_LINES);
  }
  for (std::thread& thread : pool) thread.join();
  std::printf("%llu mismatches\n", static_cast<unsigned long long>(mismatches.load()));
  return mismatches == 0 ? 0 : 1;
}
