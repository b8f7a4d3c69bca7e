// The parts of a 4-byte real's bit pattern, named once: every field that
// reads a real's bits reads them through these.
#pragma once

#include <cstdint>

namespace grid2asc::fields {

inline constexpr int FLOAT_MANTISSA_BITS = 23;
inline constexpr int FLOAT_EXPONENT_BITS = 8;
inline constexpr int FLOAT_BIAS = (1 << (FLOAT_EXPONENT_BITS - 1)) - 1;

inline constexpr std::uint32_t FLOAT_SIGN_BIT = std::uint32_t{1}
                                                << (FLOAT_MANTISSA_BITS + FLOAT_EXPONENT_BITS);
inline constexpr std::uint32_t FLOAT_MAGNITUDE_MASK = FLOAT_SIGN_BIT - 1;
inline constexpr std::uint32_t FLOAT_FRACTION_MASK = (std::uint32_t{1} << FLOAT_MANTISSA_BITS) - 1;
// The implicit leading bit of a normal value's mantissa.
inline constexpr std::uint32_t FLOAT_HIDDEN_BIT = std::uint32_t{1} << FLOAT_MANTISSA_BITS;
// The biased exponent of the infinities and NaNs.
inline constexpr std::uint32_t FLOAT_SPECIAL_EXPONENT = (std::uint32_t{1} << FLOAT_EXPONENT_BITS) - 1;
// The binary exponent q of the smallest binade (subnormals and E = 1):
// v = m x 2^q there.
inline constexpr int FLOAT_MIN_BINARY_EXPONENT = 1 - FLOAT_BIAS - FLOAT_MANTISSA_BITS;
// The binary exponent q of the largest binade.
inline constexpr int FLOAT_MAX_BINARY_EXPONENT =
    static_cast<int>(FLOAT_SPECIAL_EXPONENT) - 1 - FLOAT_BIAS - FLOAT_MANTISSA_BITS;
// The NaN that x86 processors produce for an invalid operation: sign set,
// the quiet bit alone in the fraction.
inline constexpr std::uint32_t FLOAT_INDEFINITE_NAN =
    FLOAT_SIGN_BIT | (FLOAT_SPECIAL_EXPONENT << FLOAT_MANTISSA_BITS) | (FLOAT_HIDDEN_BIT >> 1);

// The biased exponent E of a bit pattern (0 for zeros and subnormals).
constexpr std::uint32_t biased_exponent_of(std::uint32_t bits) {
  return (bits & FLOAT_MAGNITUDE_MASK) >> FLOAT_MANTISSA_BITS;
}

// A bit pattern taken apart. A finite value is (-1)^negative x mantissa x
// 2^binary_exponent exactly, with mantissa < 2^24.
class DecodedFloat {
 public:
  constexpr explicit DecodedFloat(std::uint32_t bits) : bits_(bits) {}

  constexpr std::uint32_t bits() const { return bits_; }
  constexpr bool negative() const { return (bits_ & FLOAT_SIGN_BIT) != 0; }
  // An infinity or a NaN.
  constexpr bool special() const { return biased_exponent_of(bits_) == FLOAT_SPECIAL_EXPONENT; }
  constexpr bool infinite() const { return special() && fraction() == 0; }
  constexpr std::uint32_t mantissa() const {
    return biased_exponent_of(bits_) != 0 ? fraction() | FLOAT_HIDDEN_BIT : fraction();
  }
  // Subnormals share the scale of the smallest normal binade.
  constexpr int binary_exponent() const {
    const std::uint32_t exponent = biased_exponent_of(bits_);
    return FLOAT_MIN_BINARY_EXPONENT + (exponent != 0 ? static_cast<int>(exponent) - 1 : 0);
  }

 private:
  constexpr std::uint32_t fraction() const { return bits_ & FLOAT_FRACTION_MASK; }

  std::uint32_t bits_;
};

}  // namespace grid2asc::fields
