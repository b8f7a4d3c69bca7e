// The fixed-point field beside the C library's "%12.6f" and std::to_chars
// (fixed, 6 decimals) on the same values widened to 8-byte reals. Each
// iteration formats one value, so the time per iteration is the time per
// value. Then the row fields of grid values, whole lines of six at a time,
// by each vector kernel and by the scalar row kernel: items per second are
// values per second.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "fields/field_format.h"
#include "fields/row_fields.h"
#include "fields/row_kernel.h"

namespace {

constexpr std::size_t SET_SIZE = 4096;  // a power of two, and well inside the caches

enum class ValueSet { typical, small, huge, special };

// Values of a random sign and a magnitude spread evenly over the decades
// from 10^low to 10^high.
std::vector<float> spread_over_decades(double low, double high) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> decade(low, high);
  std::vector<float> values(SET_SIZE);
  for (std::size_t i = 0; i < SET_SIZE; ++i) {
    const auto magnitude = static_cast<float>(std::pow(10.0, decade(random)));
    values[i] = (random() & 1) != 0 ? -magnitude : magnitude;
  }
  return values;
}

const std::vector<float>& values_of(ValueSet set) {
  static const std::vector<float> typical = spread_over_decades(-3, 4);
  static const std::vector<float> small = spread_over_decades(-12, -3);
  static const std::vector<float> huge = spread_over_decades(5, 38);
  static const std::vector<float> special = [] {
    const std::uint32_t patterns[] = {0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000,
                                      0x7F800001, 0xFFC00001, 0x7FFFFFFF, 0xFFFFFFFF};
    std::vector<float> values(SET_SIZE);
    for (std::size_t i = 0; i < SET_SIZE; ++i) {
      values[i] = std::bit_cast<float>(patterns[i % std::size(patterns)]);
    }
    return values;
  }();
  switch (set) {
    case ValueSet::typical: return typical;
    case ValueSet::small: return small;
    case ValueSet::huge: return huge;
    case ValueSet::special: break;
  }
  return special;
}

void fixed_field(benchmark::State& state, ValueSet set, int decimals) {
  const auto& values = values_of(set);
  char field[12];
  std::size_t i = 0;
  for (auto _ : state) {
    grid2asc::fields::format_fixed_field(values[i++ % SET_SIZE], 12, decimals, field);
    benchmark::DoNotOptimize(field);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void c_library_printf(benchmark::State& state, ValueSet set) {
  const auto& values = values_of(set);
  char text[64];
  std::size_t i = 0;
  for (auto _ : state) {
    std::snprintf(text, sizeof text, "%12.6f", static_cast<double>(values[i++ % SET_SIZE]));
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void standard_to_chars(benchmark::State& state, ValueSet set) {
  const auto& values = values_of(set);
  char text[64];
  std::size_t i = 0;
  for (auto _ : state) {
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(values[i++ % SET_SIZE]),
                                      std::chars_format::fixed, 6);
    benchmark::DoNotOptimize(result.ptr);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

constexpr std::size_t LINE = grid2asc::fields::row_fields::LINE_FIELDS;
constexpr std::size_t LINES = 13;  // as many as a 1024-byte buffer holds
constexpr std::size_t LINE_END = 2;

// Values as a grid's rows hold them: spread over -1000 to 1000, none of
// them leaving the vector kernels.
const std::vector<float>& grid_values() {
  static const std::vector<float> values = [] {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> spread(-1000.0F, 1000.0F);
    std::vector<float> chosen(SET_SIZE);
    for (float& value : chosen) value = spread(random);
    return chosen;
  }();
  return values;
}

// Whole lines of grid values, as many at a time as the row writer takes,
// with the vector kernel `name` or the scalar row kernel line by line.
void row_lines(benchmark::State& state, std::string_view name) {
  namespace row_fields = grid2asc::fields::row_fields;
  const row_fields::VectorKernel* kernel = nullptr;
  for (const row_fields::VectorKernel& candidate : row_fields::vector_kernels()) {
    if (candidate.name == name) kernel = &candidate;
  }
  if (kernel == nullptr && name != "scalar") {
    state.SkipWithError("this processor does not run the kernel, or the build does not hold it");
    return;
  }
  const auto& values = grid_values();
  char lines[LINES * (12 * LINE + LINE_END)];
  std::size_t i = 0;
  for (auto _ : state) {
    const std::span<const float> some(values.data() + i, LINES * LINE);
    i = (i + LINES * LINE) % (SET_SIZE - SET_SIZE % (LINES * LINE) - LINES * LINE);
    if (kernel != nullptr) {
      benchmark::DoNotOptimize(kernel->lines(some, LINE_END, lines));
    } else {
      for (std::size_t line = 0; line < LINES; ++line) {
        grid2asc::fields::row_kernel::format_side_by_side<6>(some.subspan(LINE * line, LINE),
                                                             lines + (12 * LINE + LINE_END) * line);
      }
    }
    benchmark::DoNotOptimize(lines);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(LINES * LINE));
}

BENCHMARK_CAPTURE(row_lines, AVX2, "AVX2");
BENCHMARK_CAPTURE(row_lines, SSE2, "SSE2");
BENCHMARK_CAPTURE(row_lines, NEON, "NEON");
BENCHMARK_CAPTURE(row_lines, scalar, "scalar");

BENCHMARK_CAPTURE(fixed_field, typical_6, ValueSet::typical, 6);
BENCHMARK_CAPTURE(fixed_field, typical_5, ValueSet::typical, 5);
BENCHMARK_CAPTURE(c_library_printf, typical, ValueSet::typical);
BENCHMARK_CAPTURE(standard_to_chars, typical, ValueSet::typical);

BENCHMARK_CAPTURE(fixed_field, small_6, ValueSet::small, 6);
BENCHMARK_CAPTURE(c_library_printf, small, ValueSet::small);
BENCHMARK_CAPTURE(standard_to_chars, small, ValueSet::small);

BENCHMARK_CAPTURE(fixed_field, huge_6, ValueSet::huge, 6);
BENCHMARK_CAPTURE(c_library_printf, huge, ValueSet::huge);
BENCHMARK_CAPTURE(standard_to_chars, huge, ValueSet::huge);

BENCHMARK_CAPTURE(fixed_field, special_6, ValueSet::special, 6);
BENCHMARK_CAPTURE(c_library_printf, special, ValueSet::special);
BENCHMARK_CAPTURE(standard_to_chars, special, ValueSet::special);

}  // namespace
