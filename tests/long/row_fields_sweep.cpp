// Every bit pattern of a 4-byte real through the fast path beside the rule:
// the row kernel on single fields (width 12 with 6 and with 5 decimals) and
// on a line of six, and each vector kernel this processor runs on a line and
// on four whole lines at once, against the rule one value at a time (which
// the fixed-field sweep checks against its oracle). Uses all cores.
//
//   row_fields_sweep [--threads N] [--stride N]
//
// --stride N checks one block of 24 patterns in N (for a slow machine or an
// emulator); the whole sweep is the default.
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
constexpr std::size_t LINES = 4;
constexpr std::size_t BLOCK = LINES * LINE;
constexpr std::size_t WIDTH = 12;
constexpr std::size_t GAP = 2;  // room for a line end between two lines

std::atomic<std::uint64_t> mismatches{0};

void report(const char* path, std::uint32_t bits, const char* got, const char* expected) {
  if (mismatches++ < 20) {
    std::printf("%s: %08x gives \"%.12s\", the rule \"%.12s\"\n", path, bits, got, expected);
  }
}

// The first `count` fields of the kernel or path `path` against the rule's,
// `gap` bytes between the lines.
void compare_lines(const char* path, const std::array<float, BLOCK>& values, const char* lines,
                   std::size_t gap, const char (&expected)[BLOCK][WIDTH], std::size_t count = BLOCK) {
  for (std::size_t i = 0; i < count; ++i) {
    const char* got = lines + i * WIDTH + (i / LINE) * gap;
    if (std::memcmp(got, expected[i], WIDTH) != 0) {
      report(path, std::bit_cast<std::uint32_t>(values[i]), got, expected[i]);
    }
  }
}

// The lines before the first one holding a value that leaves the vector
// kernels: a magnitude of 10^4 or more (TOO_WIDE_FROM for a sign), an
// infinity or a NaN.
std::size_t leading_lines_taken(const std::array<float, BLOCK>& values) {
  constexpr std::uint32_t LEAVING_FROM = 0x461C4000;  // 10000
  for (std::size_t i = 0; i < BLOCK; ++i) {
    if ((std::bit_cast<std::uint32_t>(values[i]) & 0x7FFF'FFFFU) >= LEAVING_FROM) return i / LINE;
  }
  return LINES;
}

void sweep(std::uint64_t first, std::uint64_t step) {
  std::array<float, BLOCK> values{};
  char lines[BLOCK * WIDTH + (LINES - 1) * GAP];
  char expected[BLOCK][WIDTH];
  char single[WIDTH];
  char header_rule[WIDTH];
  const std::span<const VectorKernel> kernels = row_fields::vector_kernels();
  for (std::uint64_t base = first; base < ALL_PATTERNS; base += step) {
    for (std::size_t i = 0; i < BLOCK; ++i) {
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
    for (std::size_t line = 0; line < LINES; ++line)
      format_row_fields(std::span<const float>(values).subspan(LINE * line, LINE),
                        lines + LINE * WIDTH * line);
    compare_lines("line", values, lines, 0, expected);
    for (const VectorKernel& kernel : kernels) {
      const std::string name(kernel.name);
      bool taken = true;
      for (std::size_t line = 0; line < LINES && taken; ++line)
        taken = kernel.line(std::span<const float>(values).subspan(LINE * line, LINE),
                            lines + LINE * WIDTH * line);
      if (taken) compare_lines((name + ", line").c_str(), values, lines, 0, expected);
      // The lines it takes: those before the first with a value that leaves.
      const std::size_t written = kernel.lines(values, GAP, lines);
      if (written != leading_lines_taken(values)) {
        report((name + ", lines taken").c_str(), std::bit_cast<std::uint32_t>(values[0]), "", "");
      }
      compare_lines((name + ", lines").c_str(), values, lines, GAP, expected, LINE * written);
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
              names.empty() ? " none" : names.c_str(), BLOCK, static_cast<unsigned long long>(stride),
              threads);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back(sweep, std::uint64_t{t} * stride * BLOCK, std::uint64_t{threads} * stride * BLOCK);
  }
  for (std::thread& thread : pool) thread.join();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%llu mismatches, in %.1f s\n", static_cast<unsigned long long>(mismatches.load()),
              elapsed.count());
  return mismatches == 0 ? 0 : 1;
}
