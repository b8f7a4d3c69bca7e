#include "description_parser.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace grid2asc::gridgen {

namespace {

using Values = std::span<const std::string_view>;

[[noreturn]] void fail(std::string_view key, const std::string& what) {
  throw DescriptionError(std::string(key) + ": " + what);
}

[[noreturn]] void bad_value(std::string_view key, std::string_view expected, std::string_view value) {
  fail(key, "expected " + std::string(expected) + ", got '" + std::string(value) + "'");
}

bool is_hex(std::string_view text) {
  return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

template <typename Number>
std::optional<Number> whole_match(std::string_view text, int base) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  if (ec != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

std::string_view without_plus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') {
    text.remove_prefix(1);
  }
  return text;
}

// 0xHH...: an unsigned pattern of at most `bits` bits.
std::optional<std::uint64_t> hex_pattern(std::string_view text, int bits) {
  const auto value = whole_match<std::uint64_t>(text.substr(2), 16);
  if (!value || (bits < 64 && *value >> bits != 0)) {
    return std::nullopt;
  }
  return value;
}

// An int32 in decimal, or a 32-bit two's-complement pattern in hexadecimal.
std::int32_t int32_value(std::string_view key, std::string_view text) {
  if (is_hex(text)) {
    if (const auto pattern = hex_pattern(text, 32)) {
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(*pattern));
    }
  } else if (const auto value = whole_match<std::int32_t>(without_plus(text), 10)) {
    return *value;
  }
  bad_value(key, "an int32 (decimal or 0x pattern)", text);
}

std::int64_t int64_value(std::string_view key, std::string_view text) {
  if (const auto value = whole_match<std::int64_t>(without_plus(text), 10)) {
    return *value;
  }
  bad_value(key, "an integer", text);
}

std::uint64_t count_value(std::string_view key, std::string_view text) {
  if (is_hex(text)) {
    if (const auto pattern = hex_pattern(text, 64)) {
      return *pattern;
    }
  } else if (const auto value = whole_match<std::uint64_t>(without_plus(text), 10)) {
    return *value;
  }
  bad_value(key, "a count of 0 or more", text);
}

unsigned char byte_value(std::string_view key, std::string_view text) {
  const std::uint64_t value = count_value(key, text);
  if (value > 255) {
    bad_value(key, "a byte, 0 to 255", text);
  }
  return static_cast<unsigned char>(value);
}

// A 4-byte real: a decimal number (or inf, nan), rounded to the nearest
// float, or its bit pattern in hexadecimal.
std::uint32_t real_bits_value(std::string_view key, std::string_view text) {
  if (is_hex(text)) {
    if (const auto pattern = hex_pattern(text, 32)) {
      return static_cast<std::uint32_t>(*pattern);
    }
  } else {
    float value{};
    const std::string_view digits = without_plus(text);
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (ec == std::errc() && ptr == end) {
      return float_bits(value);
    }
  }
  bad_value(key, "a real (decimal, inf, nan or 0x bit pattern)", text);
}

double double_value(std::string_view key, std::string_view text) {
  double value{};
  const std::string_view digits = without_plus(text);
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (ec != std::errc() || ptr != end) {
    bad_value(key, "a decimal number", text);
  }
  return value;
}

std::string joined(Values values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      text += ' ';
    }
    text += values[i];
  }
  return text;
}

struct Setting {
  SettingHelp help;
  std::size_t min_values;
  std::size_t max_values;
  bool is_text;
  void (*apply)(GridDescription&, std::string_view key, Values);
};

constexpr std::size_t MANY = std::numeric_limits<std::size_t>::max();

const std::array<Setting, 22> SETTINGS{{
    {{"ident", nullptr, "TEXT", "identification text, blank-padded or cut to 56 bytes"},
     0,
     MANY,
     true,
     [](GridDescription& d, std::string_view, Values v) { d.ident = decode_text(joined(v)); }},
    {{"label", nullptr, "TEXT", "label text, blank-padded or cut to 8 bytes"},
     0,
     MANY,
     true,
     [](GridDescription& d, std::string_view, Values v) { d.label = decode_text(joined(v)); }},
    {{"col_count", "cols", "INT32", "the header's col_count"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) { d.col_count = int32_value(k, v[0]); }},
    {{"row_count", "rows", "INT32", "the header's row_count"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) { d.row_count = int32_value(k, v[0]); }},
    {{"third_count", "third", "INT32", "the header's third_count"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) { d.third_count = int32_value(k, v[0]); }},
    {{"header_reals", nullptr, "R1 R2 R3 R4 R5", "the five header reals"},
     HEADER_REAL_COUNT,
     HEADER_REAL_COUNT,
     false,
     [](GridDescription& d, std::string_view k, Values v) {
       for (std::size_t i = 0; i < HEADER_REAL_COUNT; ++i) {
         d.header_real_bits[i] = real_bits_value(k, v[i]);
       }
     }},
    {{"rows_present", nullptr, "N|default", "row records written (default: max(row_count, 0))"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) {
       if (v[0] == "default") {
         d.rows_present.reset();
       } else {
         d.rows_present = int64_value(k, v[0]);
       }
     }},
    {{"values_per_row", nullptr, "N|default",
      "values written per row, 0 to 461 (default: col_count clamped to 0..461)"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) {
       if (v[0] == "default") {
         d.values_per_row.reset();
       } else {
         d.values_per_row = int32_value(k, v[0]);
       }
     }},
    {{"row_lead", nullptr, "INT32|row", "row_lead of every row record (default: the row number)"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) {
       if (v[0] == "row") {
         d.row_lead.reset();
       } else {
         d.row_lead = int32_value(k, v[0]);
       }
     }},
    {{"pattern", nullptr, "KIND", "constant | ramp | random | random_bits | bits"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) {
       for (const PatternKind kind : {PatternKind::constant, PatternKind::ramp, PatternKind::random,
                                      PatternKind::random_bits, PatternKind::bits}) {
         if (v[0] == pattern_kind_name(kind)) {
           d.pattern.kind = kind;
           return;
         }
       }
       bad_value(k, "constant, ramp, random, random_bits or bits", v[0]);
     }},
    {{"base", nullptr, "X", "constant value; ramp value at row 1, column 1"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) { d.pattern.base = double_value(k, v[0]); }},
    {{"row_step", nullptr, "X", "ramp step from one row to the next"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) { d.pattern.row_step = double_value(k, v[0]); }},
    {{"col_step", nullptr, "X", "ramp step from one column to the next"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) { d.pattern.col_step = double_value(k, v[0]); }},
    {{"low", nullptr, "X", "random: smallest value"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) { d.pattern.low = double_value(k, v[0]); }},
    {{"high", nullptr, "X", "random: largest value"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) { d.pattern.high = double_value(k, v[0]); }},
    {{"seed", nullptr, "N", "random, random_bits: the seed"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) { d.pattern.seed = count_value(k, v[0]); }},
    {{"bits", nullptr, "R...", "bits: the values cycled over the whole file, in order"},
     1,
     MANY,
     false,
     [](GridDescription& d, std::string_view k, Values v) {
       d.pattern.bit_list.clear();
       for (const std::string_view value : v) {
         d.pattern.bit_list.push_back(real_bits_value(k, value));
       }
     }},
    {{"value", nullptr, "ROW COL R", "plants one value at row ROW, column COL (both from 1)"},
     3,
     3,
     false,
     [](GridDescription& d, std::string_view k, Values v) {
       const std::int64_t row = int64_value(k, v[0]);
       const std::int32_t col = int32_value(k, v[1]);
       if (row < 1 || col < 1) {
         fail(k, "row and column count from 1");
       }
       d.pattern.overrides.push_back({row, col, real_bits_value(k, v[2])});
     }},
    {{"trailing", nullptr, "N", "bytes of fill appended after the last record"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) { d.trailing = count_value(k, v[0]); }},
    {{"cut_short", nullptr, "N", "bytes removed from the end of the file"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) { d.cut_short = count_value(k, v[0]); }},
    {{"fill", nullptr, "BYTE", "the byte filling the unused rest of each record"},
     1,
     1,
     false,
     [](GridDescription& d, std::string_view k, Values v) { d.fill = byte_value(k, v[0]); }},
    {{"clear_values", nullptr, "", "forgets the values planted so far"},
     0,
     0,
     false,
     [](GridDescription& d, std::string_view, Values) { d.pattern.overrides.clear(); }},
}};

const std::array<SettingHelp, SETTINGS.size()> HELP = [] {
  std::array<SettingHelp, SETTINGS.size()> help{};
  for (std::size_t i = 0; i < SETTINGS.size(); ++i) {
    help[i] = SETTINGS[i].help;
  }
  return help;
}();

const Setting* find_setting(std::string_view key) {
  for (const Setting& setting : SETTINGS) {
    if (key == setting.help.key || (setting.help.alias != nullptr && key == setting.help.alias)) {
      return &setting;
    }
  }
  return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The line up to its comment: a '#' outside a double-quoted text.
std::string_view without_comment(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (quoted && line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && line[i] == '#') {
      return line.substr(0, i);
    }
  }
  return line;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) {
      ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) {
      ++i;
    }
    if (i > start) {
      found.push_back(text.substr(start, i - start));
    }
  }
  return found;
}

void parse_line(std::string_view line, GridDescription& description) {
  line = trimmed(without_comment(line));
  if (line.empty()) {
    return;
  }
  std::size_t key_end = 0;
  while (key_end < line.size() && !is_blank(line[key_end])) {
    ++key_end;
  }
  const std::string_view key = line.substr(0, key_end);
  const std::string_view rest = trimmed(line.substr(key_end));
  const Setting* setting = find_setting(key);
  if (setting != nullptr && setting->is_text) {
    // The text is the rest of the line as written, inner blanks kept.
    const std::array<std::string_view, 1> text{rest};
    apply_setting(description, key, text);
    return;
  }
  const std::vector<std::string_view> values = words(rest);
  apply_setting(description, key, values);
}

}  // namespace

void apply_setting(GridDescription& description, std::string_view key, Values values) {
  std::string name(key);
  for (char& c : name) {
    if (c == '-') {
      c = '_';
    }
  }
  const Setting* setting = find_setting(name);
  if (setting == nullptr) {
    throw DescriptionError("unknown key '" + std::string(key) + "'");
  }
  if (values.size() < setting->min_values || values.size() > setting->max_values) {
    fail(name, std::string("expected ") +
                   (setting->help.values[0] != '\0' ? setting->help.values : "no values") + ", got " +
                   std::to_string(values.size()) + " value(s)");
  }
  setting->apply(description, name, values);
}

void parse_description(std::string_view text, GridDescription& description) {
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    try {
      parse_line(line, description);
    } catch (const DescriptionError& error) {
      throw DescriptionError("line " + std::to_string(line_number) + ": " + error.what());
    }
  }
}

GridDescription parse_description(std::string_view text) {
  GridDescription description;
  parse_description(text, description);
  return description;
}

std::string decode_text(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
    return std::string(value);
  }
  const std::string_view inner = value.substr(1, value.size() - 2);
  std::string text;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\') {
      text += inner[i];
      continue;
    }
    if (++i == inner.size()) {
      throw DescriptionError("text ends inside an escape");
    }
    switch (inner[i]) {
      case '\\':
      case '"': text += inner[i]; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case '0': text += '\0'; break;
      case 'x': {
        const auto byte =
            i + 2 < inner.size() ? whole_match<unsigned>(inner.substr(i + 1, 2), 16) : std::nullopt;
        if (!byte) {
          throw DescriptionError("\\x needs two hexadecimal digits");
        }
        text += static_cast<char>(*byte);
        i += 2;
        break;
      }
      default: throw DescriptionError(std::string("unknown escape \\") + inner[i]);
    }
  }
  return text;
}

std::span<const SettingHelp> setting_help() { return HELP; }

}  // namespace grid2asc::gridgen
