// Every bit pattern of a 4-byte real through the fast path beside the rule:
// the row kernel on single fields (width 12 with 6 and with 5 decimals) and
// on a line of six, and each vector kernel this processor runs on a line and
// on two lines at once, against the rule one value at a time (which the
// fixed-field sweep checks against its oracle). Uses all cores.
//
//   row_fields_sweep [--threads N] [--stride N]
//
// --stride N checks one block of twelve patterns in N (for a slow machine or
// an emulator); the whole sweep is the default.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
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
using row_fields::VectorKernel;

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

// Fields of the kernel or path `path` against the rule's, `gap` bytes
// between the lines.
void compare_lines(const char* path, const std::array<float, TWO_LINES>& values, const char* lines,
                   std::size_t gap, const char (&expected)[TWO_LINES][WIDTH]) {
  for (std::size_t i = 0; i < TWO_LINES; ++i) {
    const char* got = lines + i * WIDTH + (i >= LINE ? gap : 0);
    if (std::memcmp(got, expected[i], WIDTH) != 0) {
      report(path, std::bit_cast<std::uint32_t>(values[i]), got, expected[i]);
    }
  }
}

void sweep(std::uint64_t first, std::uint64_t step) {
  std::array<float, TWO_LINES> values{};
  char lines[TWO_LINES * WIDTH + GAP];
  char expected[TWO_LINES][WIDTH];
  char single[WIDTH];
  char header_rule[WIDTH];
  const std::span<const VectorKernel> kernels = row_fields::vector_kernels();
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
    compare_lines("line", values, lines, 0, expected);
    for (const VectorKernel& kernel : kernels) {
      const std::string name(kernel.name);
      if (kernel.line(std::span<const float>(values).first(LINE), lines) &&
          kernel.line(std::span<const float>(values).subspan(LINE), lines + LINE * WIDTH)) {
        compare_lines((name + ", line").c_str(), values, lines, 0, expected);
      }
      if (kernel.two_lines(values, GAP, lines))
        compare_lines((name + ", two lines").c_str(), values, lines, GAP, expected);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  std::uint64_t stride = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else if (argument == "--stride" && i + 1 < argc) {
      stride = static_cast<std::uint64_t>(std::max(1, std::atoi(argv[++i])));
    } else {
      std::fprintf(stderr, "usage: %s [--threads N] [--stride N]\n", argv[0]);
      return 2;
    }
  }
  std::string names;
  for (const VectorKernel& kernel : row_fields::vector_kernels()) names.append(" ").append(kernel.name);
  std::printf("vector kernels:%s; one block of %zu patterns in %llu; %u threads\n",
              names.empty() ? " none" : names.c_str(), TWO_LINES, static_cast<unsigned long long>(stride),
              threads);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back(sweep, std::uint64_t{t} * stride * TWO_LINES,
                      std::uint64_t{threads} * stride * TWO_LINES);
  }
  for (std::thread& thread : pool) thread.join();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%llu mismatches, in %.1f s\n", static_cast<unsigned long long>(mismatches.load()),
              elapsed.count());
  return mismatches == 0 ? 0 : 1;
}
