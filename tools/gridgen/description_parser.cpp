#include "description_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

namespace grid2asc::gridgen {

namespace {

constexpr std::string_view BLANKS = " \t\r";

struct Rule;

// The words given to one setting, read as the setting's rule says. Every
// failure names the key and what it takes.
struct Words {
  const Rule& rule;
  std::string_view key;
  std::span<const std::string_view> all;

  [[noreturn]] void fail(const std::string& what) const;

  std::span<const std::string_view> exactly(std::size_t count) const {
    if (all.size() != count) wrong_count();
    return all;
  }
  [[noreturn]] void wrong_count() const;
  [[noreturn]] void bad(std::string_view expected, std::string_view word) const {
    fail("expected " + std::string(expected) + ", got '" + std::string(word) + "'");
  }
  std::string_view one() const { return exactly(1)[0]; }

  template <typename Number>
  static constexpr const char* kind() {
    if constexpr (std::is_same_v<Number, std::int32_t>) return "an int32 (decimal or 0x pattern)";
    if constexpr (std::is_same_v<Number, std::int64_t>) return "an integer";
    if constexpr (std::is_same_v<Number, std::uint64_t>) return "a count of 0 or more";
    if constexpr (std::is_same_v<Number, unsigned char>) return "a byte, 0 to 255";
    return "a decimal number";
  }

  // A decimal number (a leading '+' allowed), or for an integer type its
  // two's-complement pattern in hexadecimal (0x...) of the type's width.
  template <typename Number>
  Number number(std::string_view word) const {
    std::string_view digits = word.starts_with('+') && !word.starts_with("+-") ? word.substr(1) : word;
    Number value{};
    std::from_chars_result read{};
    const char* end = word.data() + word.size();
    if constexpr (std::is_integral_v<Number>) {
      if (word.size() > 2 && (word.starts_with("0x") || word.starts_with("0X"))) {
        std::make_unsigned_t<Number> pattern{};
        read = std::from_chars(word.data() + 2, end, pattern, 16);
        value = static_cast<Number>(pattern);
      } else {
        read = std::from_chars(digits.data(), end, value);
      }
    } else {
      read = std::from_chars(digits.data(), end, value);
    }
    if (read.ec != std::errc() || read.ptr != end) bad(kind<Number>(), word);
    return value;
  }
  template <typename Number>
  Number number() const {
    return number<Number>(one());
  }
  // "default" (or another word for the default) for none, else a number.
  template <typename Number>
  std::optional<Number> number_or(std::string_view none) const {
    if (one() == none) return std::nullopt;
    return number<Number>();
  }

  // A 4-byte real: a decimal number (or inf, nan) rounded to the nearest
  // float, or its bit pattern in hexadecimal.
  std::uint32_t real(std::string_view word) const {
    try {
      if (word.starts_with("0x") || word.starts_with("0X")) return number<std::uint32_t>(word);
      return float_bits(number<float>(word));
    } catch (const DescriptionError&) {
      bad("a real (decimal, inf, nan or 0x bit pattern)", word);
    }
  }

  std::string text() const {
    std::string joined;
    for (std::size_t i = 0; i < all.size(); ++i) joined.append(i > 0 ? " " : "").append(all[i]);
    return decode_text(joined);
  }
};

struct Rule {
  const char* key;
  const char* alias;   // a shorter name for the same key, or nullptr
  const char* values;  // what the key takes; "TEXT" for the rest of a line as written
  const char* meaning;
  void (*apply)(GridDescription&, const Words&);
};

[[noreturn]] void Words::fail(const std::string& what) const {
  throw DescriptionError(std::string(key) + ": " + what);
}

[[noreturn]] void Words::wrong_count() const {
  fail(std::string("expected ") + (*rule.values ? rule.values : "no values") + ", got " +
       std::to_string(all.size()) + " value(s)");
}

// Short names for the rows of the table.
using D = GridDescription;
using W = const Words&;

const Rule RULES[] = {
    {"ident", nullptr, "TEXT", "identification text, blank-padded or cut to 56 bytes",
     [](D& d, W w) { d.ident = w.text(); }},
    {"label", nullptr, "TEXT", "label text, blank-padded or cut to 8 bytes",
     [](D& d, W w) { d.label = w.text(); }},
    {"col_count", "cols", "INT32", "the header's col_count",
     [](D& d, W w) { d.col_count = w.number<std::int32_t>(); }},
    {"row_count", "rows", "INT32", "the header's row_count",
     [](D& d, W w) { d.row_count = w.number<std::int32_t>(); }},
    {"third_count", "third", "INT32", "the header's third_count",
     [](D& d, W w) { d.third_count = w.number<std::int32_t>(); }},
    {"header_reals", nullptr, "R1 R2 R3 R4 R5", "the five header reals",
     [](D& d, W w) {
       const auto words = w.exactly(HEADER_REAL_COUNT);
       std::transform(words.begin(), words.end(), d.header_real_bits.begin(),
                      [&](std::string_view word) { return w.real(word); });
     }},
    {"rows_present", nullptr, "N|default", "row records written (default: max(row_count, 0))",
     [](D& d, W w) { d.rows_present = w.number_or<std::int64_t>("default"); }},
    {"values_per_row", nullptr, "N|default",
     "values written per row, 0 to 461 (default: col_count clamped to 0..461)",
     [](D& d, W w) { d.values_per_row = w.number_or<std::int32_t>("default"); }},
    {"row_lead", nullptr, "INT32|row", "row_lead of every row record (default: the row number)",
     [](D& d, W w) { d.row_lead = w.number_or<std::int32_t>("row"); }},
    {"pattern", nullptr, "KIND", "constant | ramp | random | random_bits | bits",
     [](D& d, W w) {
       for (const PatternKind kind : {PatternKind::constant, PatternKind::ramp, PatternKind::random,
                                      PatternKind::random_bits, PatternKind::bits}) {
         if (w.one() == pattern_kind_name(kind)) {
           d.pattern.kind = kind;
           return;
         }
       }
       w.bad("constant, ramp, random, random_bits or bits", w.one());
     }},
    {"base", nullptr, "X", "constant value; ramp value at row 1, column 1",
     [](D& d, W w) { d.pattern.base = w.number<double>(); }},
    {"row_step", nullptr, "X", "ramp step from one row to the next",
     [](D& d, W w) { d.pattern.row_step = w.number<double>(); }},
    {"col_step", nullptr, "X", "ramp step from one column to the next",
     [](D& d, W w) { d.pattern.col_step = w.number<double>(); }},
    {"low", nullptr, "X", "random: smallest value", [](D& d, W w) { d.pattern.low = w.number<double>(); }},
    {"high", nullptr, "X", "random: largest value", [](D& d, W w) { d.pattern.high = w.number<double>(); }},
    {"seed", nullptr, "N", "random, random_bits: the seed",
     [](D& d, W w) { d.pattern.seed = w.number<std::uint64_t>(); }},
    {"bits", nullptr, "R...", "bits: the values cycled over the whole file, in order",
     [](D& d, W w) {
       if (w.all.empty()) w.wrong_count();
       d.pattern.bit_list.clear();
       for (const std::string_view word : w.all) d.pattern.bit_list.push_back(w.real(word));
     }},
    {"value", nullptr, "ROW COL R", "plants one value at row ROW, column COL (both from 1)",
     [](D& d, W w) {
       const auto words = w.exactly(3);
       const auto row = w.number<std::int64_t>(words[0]);
       const auto col = w.number<std::int32_t>(words[1]);
       if (row < 1 || col < 1) w.fail("row and column count from 1");
       d.pattern.overrides.push_back({row, col, w.real(words[2])});
     }},
    {"trailing", nullptr, "N", "bytes of fill appended after the last record",
     [](D& d, W w) { d.trailing = w.number<std::uint64_t>(); }},
    {"cut_short", nullptr, "N", "bytes removed from the end of the file",
     [](D& d, W w) { d.cut_short = w.number<std::uint64_t>(); }},
    {"fill", nullptr, "BYTE", "the byte filling the unused rest of each record",
     [](D& d, W w) { d.fill = w.number<unsigned char>(); }},
    {"clear_values", nullptr, "", "forgets the values planted so far",
     [](D& d, W w) {
       w.exactly(0);
       d.pattern.overrides.clear();
     }},
};

const Rule* find_rule(std::string_view key) {
  const auto found = std::find_if(std::begin(RULES), std::end(RULES), [&](const Rule& rule) {
    return key == rule.key || (rule.alias != nullptr && key == rule.alias);
  });
  return found == std::end(RULES) ? nullptr : found;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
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

void parse_line(std::string_view line, GridDescription& description) {
  line = trimmed(without_comment(line));
  if (line.empty()) return;
  const std::string_view key = line.substr(0, line.find_first_of(BLANKS));
  std::string_view rest = trimmed(line.substr(key.size()));
  const Rule* rule = find_rule(key);
  if (rule != nullptr && rule->values == std::string_view("TEXT")) {
    // The text is the rest of the line as written, inner blanks kept.
    apply_setting(description, key, std::span(&rest, 1));
    return;
  }
  std::vector<std::string_view> words;
  while (!rest.empty()) {
    const std::string_view word = rest.substr(0, rest.find_first_of(BLANKS));
    words.push_back(word);
    rest = trimmed(rest.substr(word.size()));
  }
  apply_setting(description, key, words);
}

bool is_flag(std::string_view word) { return word.size() > 2 && word.starts_with("--"); }

}  // namespace

void apply_setting(GridDescription& description, std::string_view key,
                   std::span<const std::string_view> values) {
  std::string name(key);
  std::replace(name.begin(), name.end(), '-', '_');
  const Rule* rule = find_rule(name);
  if (rule == nullptr) throw DescriptionError("unknown key '" + std::string(key) + "'");
  rule->apply(description, Words{*rule, name, values});
}

void parse_description(std::string_view text, GridDescription& description) {
  for (std::size_t line_number = 1; !text.empty(); ++line_number) {
    const std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(text.size(), line.size() + 1));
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
  if (value.size() < 2 || !value.starts_with('"') || !value.ends_with('"')) return std::string(value);
  constexpr std::string_view ESCAPED = "\\\"nrt0";
  constexpr std::string_view MEANT{"\\\"\n\r\t\0", 6};
  const std::string_view inner = value.substr(1, value.size() - 2);
  std::string text;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\') {
      text += inner[i];
    } else if (++i == inner.size()) {
      throw DescriptionError("text ends inside an escape");
    } else if (const std::size_t kind = ESCAPED.find(inner[i]); kind != std::string_view::npos) {
      text += MEANT[kind];
    } else if (inner[i] != 'x') {
      throw DescriptionError(std::string("unknown escape \\") + inner[i]);
    } else {
      unsigned char byte = 0;
      const std::string_view digits = inner.substr(i + 1, 2);
      const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), byte, 16);
      if (digits.size() != 2 || read.ec != std::errc() || read.ptr != digits.end()) {
        throw DescriptionError("\\x needs two hexadecimal digits");
      }
      text += static_cast<char>(byte);
      i += 2;
    }
  }
  return text;
}

CommandLine read_command_line(std::span<const std::string_view> args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") return CommandLine{true, {}, {}, {}};
    if (!is_flag(args[i])) throw DescriptionError("expected a --flag, got '" + std::string(args[i]) + "'");
    Setting flag{args[i].substr(2), {}};
    while (i + 1 < args.size() && !is_flag(args[i + 1])) flag.values.push_back(args[++i]);
    if (flag.key == "out" || flag.key == "description") {
      if (flag.values.size() != 1)
        throw DescriptionError("--" + std::string(flag.key) + " takes one file name");
      (flag.key == "out" ? line.out : line.description) = flag.values[0];
    } else {
      line.settings.push_back(std::move(flag));
    }
  }
  if (line.out.empty()) throw DescriptionError("no --out FILE given (see --help)");
  return line;
}

std::string settings_help() {
  std::string help;
  for (const Rule& rule : RULES) {
    std::string line =
        std::string("  ") + rule.key + (rule.alias ? std::string(" (") + rule.alias + ")" : "");
    line.append(" ").append(rule.values);
    help += line.size() < 34 ? line + std::string(34 - line.size(), ' ') : line + "\n" + std::string(34, ' ');
    help.append(rule.meaning).append("\n");
  }
  return help;
}

}  // namespace grid2asc::gridgen
