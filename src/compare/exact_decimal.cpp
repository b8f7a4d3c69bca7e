#include "compare/exact_decimal.h"

#include <array>
#include <cstring>

#include "fields/fixed_field.h"
#include "fields/float_bits.h"

namespace grid2asc::compare {
namespace {

using fields::DecodedFloat;

// A natural number in base 10^9, least significant limb first.
// m x 5^149 < 2^24 x 5^149 < 10^112 needs 13 limbs; m x 2^104 < 10^39 needs 5.
constexpr std::uint32_t LIMB_BASE = 1'000'000'000;
constexpr int LIMB_DIGITS = 9;
constexpr int MAX_LIMBS = 14;

struct Natural {
  std::array<std::uint32_t, MAX_LIMBS> limbs{};
  int count = 1;

  // Multiplies by a factor below 2^31: every partial product and carry fits in 64 bits.
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t product = std::uint64_t{limbs[i]} * factor + carry;
      limbs[i] = static_cast<std::uint32_t>(product % LIMB_BASE);
      carry = product / LIMB_BASE;
    }
    while (carry != 0) {
      limbs[count++] = static_cast<std::uint32_t>(carry % LIMB_BASE);
      carry /= LIMB_BASE;
    }
  }

  // Its decimal digits, without leading zeros, into `out`; returns their number.
  int digits(char* out) const {
    char* p = out;
    std::uint32_t top = limbs[count - 1];
    char scratch[LIMB_DIGITS];
    int n = 0;
    do {
      scratch[n++] = static_cast<char>('0' + top % 10);
      top /= 10;
    } while (top != 0);
    while (n > 0) *p++ = scratch[--n];
    for (int i = count - 2; i >= 0; --i) {
      std::uint32_t limb = limbs[i];
      for (int d = LIMB_DIGITS - 1; d >= 0; --d) {
        p[d] = static_cast<char>('0' + limb % 10);
        limb /= 10;
      }
      p += LIMB_DIGITS;
    }
    return static_cast<int>(p - out);
  }
};

int copy_text(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return static_cast<int>(text.size());
}

}  // namespace

int exact_decimal(std::uint32_t bits, char* out) {
  const DecodedFloat decoded(bits);
  const bool negative = decoded.negative();
  if (decoded.special()) {
    if (!decoded.infinite()) return copy_text("NaN", out);
    return copy_text(negative ? "-infinity" : "+infinity", out);
  }
  const std::uint32_t mantissa = decoded.mantissa();
  const int binary_exponent = decoded.binary_exponent();

  int length = 0;
  if (negative) out[length++] = '-';
  if (mantissa == 0) {
    out[length++] = '0';
    return length;
  }

  // v = m x 2^q: for q >= 0 the integer m x 2^q; for q < 0, m x 5^-q
  // with the point -q digits from the right.
  Natural value;
  value.limbs[0] = mantissa;
  int decimals = 0;
  if (binary_exponent > 0) {
    for (int left = binary_exponent; left > 0; left -= 30) {
      value.multiply(1U << (left < 30 ? left : 30));
    }
  } else {
    decimals = -binary_exponent;
    constexpr std::uint32_t FIVE_TO_13 = 1'220'703'125;
    int left = decimals;
    for (; left >= 13; left -= 13) value.multiply(FIVE_TO_13);
    std::uint32_t rest = 1;
    for (; left > 0; --left) rest *= 5;
    value.multiply(rest);
  }

  char digits[EXACT_DECIMAL_SIZE];
  const int count = value.digits(digits);
  int end = count;  // the digits shown: trailing zeros of the decimals dropped
  while (decimals > 0 && digits[end - 1] == '0') {
    --end;
    --decimals;
  }
  const int integer_digits = end - decimals;
  if (integer_digits <= 0) {
    out[length++] = '0';
  } else {
    std::memcpy(out + length, digits, static_cast<std::size_t>(integer_digits));
    length += integer_digits;
  }
  if (decimals > 0) {
    out[length++] = '.';
    for (int i = integer_digits; i < 0; ++i) out[length++] = '0';
    const int first = integer_digits > 0 ? integer_digits : 0;
    std::memcpy(out + length, digits + first, static_cast<std::size_t>(end - first));
    length += end - first;
  }
  return length;
}

bool is_rounding_tie(std::uint32_t bits, int decimals) {
  const DecodedFloat decoded(bits);
  if (decoded.special() || decoded.mantissa() == 0) return false;
  // The field rounds to a multiple of 10^p; a tie is a value whose last
  // digit other than 0 is a 5 in the place 10^(p-1).
  const int p = fields::fixed_field_rounding_exponent(decoded, decimals);

  char text[EXACT_DECIMAL_SIZE];
  const int length = exact_decimal(bits & fields::FLOAT_MAGNITUDE_MASK, text);
  const char* point = static_cast<const char*>(std::memchr(text, '.', static_cast<std::size_t>(length)));
  const int point_at = point != nullptr ? static_cast<int>(point - text) : length;
  int last = length - 1;
  while (text[last] == '0' || text[last] == '.') --last;  // v > 0: a digit other than 0 exists
  const int place = last < point_at ? point_at - 1 - last : point_at - last;
  return text[last] == '5' && place == p - 1;
}

}  // namespace grid2asc::compare
