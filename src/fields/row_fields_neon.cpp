// The NEON kernel of the row fields: what every 64-bit ARM processor runs.
// The method of row_fields_two_lanes.h: the steps of one value in a 32-bit
// lane (four at a time) up to K and its digits, those of its characters in
// a 64-bit lane (two at a time). NEON shifts each lane by its own amount,
// so the digits are placed by shifts, as row_kernel.h places them.
#include "fields/row_vector_kernels.h"

#if defined(__aarch64__) || defined(_M_ARM64)

#include <arm_neon.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fields/always_inline.h"
#include "fields/float_bits.h"
#include "fields/row_fields_lines.h"
#include "fields/row_fields_two_lanes.h"
#include "fields/row_kernel.h"

namespace grid2asc::fields::row_fields {

namespace {

using namespace two_lanes;
using row_kernel::GROUP;
using row_kernel::reciprocal;
using row_kernel::repeated;
using row_kernel::WIDTH;

// The shifts that place the digit word, as signed amounts (a negative one
// shifts right), by j: columns 0 to 6 come from the word shifted left by
// t = 8 x (CAP_STEPS - 1 - j), columns 7 to 10 from it shifted right by
// 32 + 8 j.
constexpr std::array<std::uint32_t, STEPS + 1> COLUMN_SHIFT = [] {
  std::array<std::uint32_t, STEPS + 1> shifts{};
  for (int j = 0; j <= STEPS; ++j)
    shifts[static_cast<std::size_t>(j)] = static_cast<std::uint32_t>(8 * (row_kernel::CAP_STEPS - 1 - j));
  return shifts;
}();
constexpr std::array<std::uint32_t, STEPS + 1> TAIL_SHIFT = [] {
  std::array<std::uint32_t, STEPS + 1> shifts{};
  for (int j = 0; j <= STEPS; ++j)
    shifts[static_cast<std::size_t>(j)] = static_cast<std::uint32_t>(-(32 + 8 * j));
  return shifts;
}();

// The byte table that puts the point in: in each field's first eight bytes,
// the columns before the point, a 0 byte for it (an index out of the
// table), then the columns after it.
constexpr std::array<std::uint8_t, 16> POINT_TABLE = [] {
  std::array<std::uint8_t, 16> table{};
  for (std::size_t field = 0; field < 16; field += 8) {
    for (std::size_t column = 0; column < 8; ++column) {
      const std::size_t source = column < S::POINT ? column : column - 1;
      table[field + column] =
          column == S::POINT ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(field + source);
    }
  }
  return table;
}();

// The table TABLE picked by j: its first entry plus the steps of the
// powers each value reaches (`reached`, all ones where it does).
template <const auto& TABLE>
GRID2ASC_ALWAYS_INLINE uint32x4_t by_j(const uint32x4_t (&reached)[STEPS]) {
  static constexpr auto STEP = steps_of(TABLE);
  uint32x4_t entry = vdupq_n_u32(TABLE[0]);
  for (int k = 0; k < STEPS; ++k) entry = vaddq_u32(entry, vandq_u32(reached[k], vdupq_n_u32(STEP[k])));
  return entry;
}

// The eight digits of two values of K, one per byte in a 64-bit lane each,
// from K / 10^4 and K mod 10^4 side by side in each lane. As row_kernel's
// eight_digits: x / 100 as (x x 10486) >> 20, exact below
// 10^4; x / 10 as (x x 103) >> 10, exact below 100. A lane x with quotient
// q by c becomes q in its lower half and x - q c in its upper one.
GRID2ASC_ALWAYS_INLINE uint64x2_t eight_digits(uint32x4_t lanes) {
  constexpr auto BY_100 = static_cast<std::uint32_t>(reciprocal(100, 20, 10'000));
  constexpr auto BY_10 = static_cast<std::uint16_t>(reciprocal(10, 10, 100));
  const uint32x4_t hundreds = vshrq_n_u32(vmulq_n_u32(lanes, BY_100), 20);
  const uint16x8_t pairs =
      vreinterpretq_u16_u32(vsliq_n_u32(hundreds, vmlsq_n_u32(lanes, hundreds, 100), 16));
  const uint16x8_t tens = vshrq_n_u16(vmulq_n_u16(pairs, BY_10), 10);
  return vreinterpretq_u64_u16(vsliq_n_u16(tens, vmlsq_n_u16(pairs, tens, 10), 8));
}

// The characters of two fields from their digit words, the shifts that
// place them and all ones in the lanes that take a sign: field 0 and field
// 1, each in the first twelve of sixteen bytes.
GRID2ASC_ALWAYS_INLINE void put_two(uint64x2_t digits, int64x2_t column_shift, int64x2_t tail_shift,
                                    uint64x2_t sign, uint8x16_t& field_0, uint8x16_t& field_1) {
  const uint64x2_t columns = vshlq_u64(digits, column_shift);
  const uint64x2_t second = vaddq_u64(vshlq_u64(digits, tail_shift), vdupq_n_u64(repeated('0', 4)));
  uint64x2_t first =
      vreinterpretq_u64_u8(vqtbl1q_u8(vreinterpretq_u8_u64(columns), vld1q_u8(POINT_TABLE.data())));
  // The rest as row_kernel's put_characters: the leading zeros blank, the
  // sign in the last blank.
  const uint64x2_t ended =
      vsubq_u64(vorrq_u64(first, vdupq_n_u64(std::uint64_t{1} << (8 * S::POINT))), vdupq_n_u64(1));
  first = vsubq_u64(vaddq_u64(first, vdupq_n_u64(S::CHARACTERS)),
                    vandq_u64(ended, vdupq_n_u64(repeated('0' - ' ', 8))));
  const uint64x2_t sign_bits = vandq_u64(sign, vdupq_n_u64(repeated(('-' - ' ') << 4, 8)));
  first = vaddq_u64(first, vshrq_n_u64(vandq_u64(veorq_u64(ended, vshrq_n_u64(ended, 8)), sign_bits), 4));
  field_0 = vreinterpretq_u8_u64(vzip1q_u64(first, second));
  field_1 = vreinterpretq_u8_u64(vzip2q_u64(first, second));
}

// Four fields from the bit patterns of four values, none of them leaving.
GRID2ASC_ALWAYS_INLINE void compose_four(uint32x4_t bits, uint8x16_t* fields) {
  const uint32x4_t magnitude = vandq_u32(bits, vdupq_n_u32(FLOAT_MAGNITUDE_MASK));
  // All ones for each power of ten from 10^(c-d) on that the magnitude
  // reaches.
  uint32x4_t reached[STEPS];
  for (int k = 0; k < STEPS; ++k) reached[k] = vcgeq_u32(magnitude, vdupq_n_u32(S::CAPPED_FROM[k]));

  // x = trunc(v x 2 x 10^(d-j)) in doubles, two at a time; K = (x + 1) / 2.
  const float32x4_t value = vreinterpretq_f32_u32(magnitude);
  const float32x4_t scale = vreinterpretq_f32_u32(by_j<TWICE_SCALE>(reached));
  const uint64x2_t low =
      vcvtq_u64_f64(vmulq_f64(vcvt_f64_f32(vget_low_f32(value)), vcvt_f64_f32(vget_low_f32(scale))));
  const uint64x2_t high = vcvtq_u64_f64(vmulq_f64(vcvt_high_f64_f32(value), vcvt_high_f64_f32(scale)));
  const uint32x4_t rounded =
      vrshrq_n_u32(vuzp1q_u32(vreinterpretq_u32_u64(low), vreinterpretq_u32_u64(high)), 1);

  // A sign where the value is negative and K is not 0.
  const uint32x4_t sign = vandq_u32(vtstq_u32(rounded, rounded),
                                    vreinterpretq_u32_s32(vshrq_n_s32(vreinterpretq_s32_u32(bits), 31)));

  // K / 10^4 as (K x 109951163) >> 40, exact below 10^8, and K mod 10^4;
  // then the two side by side for each value, the quotient first.
  constexpr auto BY_10_000 = static_cast<std::uint32_t>(reciprocal(10'000, 40, POWERS_OF_TEN[8]));
  const uint32x4_t upper =
      vshrq_n_u32(vuzp2q_u32(vreinterpretq_u32_u64(vmull_n_u32(vget_low_u32(rounded), BY_10_000)),
                             vreinterpretq_u32_u64(vmull_high_n_u32(rounded, BY_10_000))),
                  40 - 32);
  const uint32x4_t lower = vmlsq_n_u32(rounded, upper, 10'000);
  const uint64x2_t digits_low = eight_digits(vzip1q_u32(upper, lower));
  const uint64x2_t digits_high = eight_digits(vzip2q_u32(upper, lower));

  const int32x4_t column_shift = vreinterpretq_s32_u32(by_j<COLUMN_SHIFT>(reached));
  const int32x4_t tail_shift = vreinterpretq_s32_u32(by_j<TAIL_SHIFT>(reached));
  const int32x4_t signs = vreinterpretq_s32_u32(sign);
  put_two(digits_low, vmovl_s32(vget_low_s32(column_shift)), vmovl_s32(vget_low_s32(tail_shift)),
          vreinterpretq_u64_s64(vmovl_s32(vget_low_s32(signs))), fields[0], fields[1]);
  put_two(digits_high, vmovl_high_s32(column_shift), vmovl_high_s32(tail_shift),
          vreinterpretq_u64_s64(vmovl_high_s32(signs)), fields[2], fields[3]);
}

// Whether a value leaves the path.
GRID2ASC_ALWAYS_INLINE bool leaving(uint32x4_t bits) {
  const uint32x4_t magnitude = vandq_u32(bits, vdupq_n_u32(FLOAT_MAGNITUDE_MASK));
  return vmaxvq_u32(vcgeq_u32(magnitude, vdupq_n_u32(S::TOO_WIDE_FROM[1]))) != 0;
}

GRID2ASC_ALWAYS_INLINE uint32x4_t four_values(const float* values) {
  return vreinterpretq_u32_f32(vld1q_f32(values));
}

// Stores fields in order, field i at out + at[i], each the first twelve of
// sixteen bytes: the four of no use are overwritten by the next field (or
// left in the gap before it), the last field is stored as eight bytes and
// four.
template <std::size_t COUNT>
GRID2ASC_ALWAYS_INLINE void store_fields(const uint8x16_t (&fields)[COUNT], const std::size_t (&at)[COUNT],
                                         std::size_t count, char* out) {
  for (std::size_t i = 0; i + 1 < count; ++i)
    vst1q_u8(reinterpret_cast<std::uint8_t*>(out + at[i]), fields[i]);
  const uint8x16_t last = fields[count - 1];
  char* const last_out = out + at[count - 1];
  vst1_u8(reinterpret_cast<std::uint8_t*>(last_out), vget_low_u8(last));
  const std::uint32_t last_four = vgetq_lane_u32(vreinterpretq_u32_u8(last), 2);
  std::memcpy(last_out + 8, &last_four, 4);
}

bool line(std::span<const float> values, char* out) {
  const std::size_t count = values.size();
  if (count < 4 || count > GROUP) return false;
  const uint32x4_t first_four = four_values(values.data());
  uint32x4_t rest = vdupq_n_u32(0);  // the values after the first four, zeros after them
  if (count == 6) {
    rest = vcombine_u32(vreinterpret_u32_f32(vld1_f32(values.data() + 4)), vdup_n_u32(0));
  } else if (count == 5) {
    rest = vreinterpretq_u32_f32(vld1q_lane_f32(values.data() + 4, vdupq_n_f32(0), 0));
  }
  if (leaving(first_four) || leaving(rest)) return false;
  uint8x16_t fields[8];
  compose_four(first_four, fields);
  compose_four(rest, fields + 4);
  const uint8x16_t six[GROUP] = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
  static constexpr std::size_t AT[GROUP] = {0, WIDTH, 2 * WIDTH, 3 * WIDTH, 4 * WIDTH, 5 * WIDTH};
  store_fields(six, AT, count, out);
  return true;
}

bool two_lines(std::span<const float, 2 * LINE_FIELDS> values, std::size_t gap, char* out) {
  const uint32x4_t bits[3] = {four_values(values.data()), four_values(values.data() + 4),
                              four_values(values.data() + 8)};
  if (leaving(bits[0]) || leaving(bits[1]) || leaving(bits[2])) return false;
  uint8x16_t twelve[2 * GROUP];
  for (int i = 0; i < 3; ++i) compose_four(bits[i], twelve + 4 * i);
  std::size_t at[2 * GROUP];
  for (std::size_t i = 0; i < 2 * GROUP; ++i) at[i] = WIDTH * i + (i >= GROUP ? gap : 0);
  store_fields(twelve, at, 2 * GROUP, out);
  return true;
}

constexpr VectorKernel NEON{"NEON", line, lines_two_at_a_time<two_lines, line>};

}  // namespace

const VectorKernel* neon_kernel() { return &NEON; }

}  // namespace grid2asc::fields::row_fields

#else

namespace grid2asc::fields::row_fields {

const VectorKernel* neon_kernel() { return nullptr; }

}  // namespace grid2asc::fields::row_fields

#endif
