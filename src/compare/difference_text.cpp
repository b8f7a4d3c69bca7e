#include "compare/difference_text.h"

#include <algorithm>

#include "compare/exact_decimal.h"

namespace grid2asc::compare {
namespace {

void append_number(std::int64_t value, std::string& out) { out += std::to_string(value); }

void append_quoted(const unsigned char* bytes, std::size_t size, std::string& out) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  out += '"';
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = bytes[i];
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
        } else {
          out += "\\x";
          out += HEX[c >> 4];
          out += HEX[c & 0xF];
        }
    }
  }
  out += '"';
}

std::string_view line_end_words(const LineText& line) {
  switch (line.end) {
    case LineEnd::cr_lf: return "ends in CR LF";
    case LineEnd::lf: return "ends in LF";
    case LineEnd::none: break;
  }
  return "has no line end: the file ends there";
}

void append_field(const FieldDifference& found, const LinePlace& place, std::string& out) {
  out += "  ";
  out += describe_place(place);
  out += ", ";
  out += found.field.name;
  if (found.field.value != 0) {
    out += ' ';
    append_number(found.field.value, out);
  }
  const auto width = static_cast<std::size_t>(found.field.width);
  out += ": trusted ";
  append_quoted(found.trusted.data(), width, out);
  out += ", ours ";
  append_quoted(found.ours.data(), width, out);
  if (found.bits) {
    out += "; float32 ";
    out += describe_real(*found.bits);
    const int decimals = place.kind == LineKind::row ? ROW_DECIMALS : HEADER_DECIMALS;
    if (is_rounding_tie(*found.bits, decimals)) out += ", exactly halfway: rounded away from zero";
  }
  out += '\n';
}

constexpr unsigned char DOS_END_OF_FILE = 0x1A;

// The bytes one file has past the other's end, the first of them shown.
void append_beyond_text(const CompareResult& result, std::string& out) {
  if (result.longer == LongerFile::neither) return;
  out += result.longer == LongerFile::trusted ? "  past our end the trusted file goes on for "
                                              : "  past the trusted file's end ours goes on for ";
  append_number(result.bytes_beyond, out);
  out += result.bytes_beyond == 1 ? " byte: " : " bytes: ";
  append_quoted(result.first_beyond.data(), static_cast<std::size_t>(result.kept_beyond), out);
  if (result.kept_beyond < result.bytes_beyond) out += "...";
  if (result.longer == LongerFile::trusted && result.bytes_beyond == 1 &&
      result.first_beyond[0] == DOS_END_OF_FILE) {
    out += ", a DOS end-of-file mark";
  }
  out += '\n';
}

}  // namespace

std::string describe_place(const LinePlace& place) {
  std::string text = "line " + std::to_string(place.line) + " (";
  switch (place.kind) {
    case LineKind::header_ident: text += "header line 1"; break;
    case LineKind::header_counts: text += "header line 2"; break;
    case LineKind::row:
      text += "row " + std::to_string(place.row);
      if (place.first_value == 0) {
        text += ", no values";
      } else if (place.first_value == place.last_value) {
        text += ", value " + std::to_string(place.first_value);
      } else {
        text += ", values " + std::to_string(place.first_value) + " to " + std::to_string(place.last_value);
      }
      break;
  }
  text += ')';
  return text;
}

std::string describe_real(std::uint32_t bits) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += HEX[(bits >> shift) & 0xF];
  char exact[EXACT_DECIMAL_SIZE];
  const int length = exact_decimal(bits, exact);
  text += " = ";
  text.append(exact, static_cast<std::size_t>(length));
  return text;
}

void append_difference_text(const Difference& difference, std::string& out) {
  if (difference.kind == DifferenceKind::fields) {
    for (int i = 0; i < difference.field_count; ++i) {
      append_field(difference.fields[static_cast<std::size_t>(i)], difference.place, out);
    }
    return;
  }
  const LineText& trusted = difference.trusted;
  out += "  ";
  out += describe_place(difference.place);
  out += ": the trusted line has ";
  append_number(trusted.length, out);
  out += " characters and ";
  out += line_end_words(trusted);
  out += ", ours ";
  append_number(difference.ours.length, out);
  out += "\n    trusted ";
  append_quoted(trusted.bytes.data(), static_cast<std::size_t>(trusted.kept), out);
  if (trusted.kept < trusted.length) out += "...";
  out += "\n    ours    ";
  append_quoted(difference.ours.bytes.data(), static_cast<std::size_t>(difference.ours.kept), out);
  out += '\n';
}

void append_outcome_text(const CompareResult& result, std::string& out) {
  if (result.same) return;
  if (result.first_lf_only_line != 0) {
    out += "  the trusted file has LF-only line ends (as after a transfer in text mode), from line ";
    append_number(result.first_lf_only_line, out);
    out += " on; its lines are compared without them\n";
  }
  if (result.differing_lines > result.listed) {
    out += "  and ";
    append_number(result.differing_lines - result.listed, out);
    out += result.differing_lines - result.listed == 1 ? " more differing line\n" : " more differing lines\n";
  }
  if (result.parting_line != 0 || result.trusted_bytes != result.our_bytes) {
    out += "  lengths differ: trusted ";
    append_number(result.trusted_bytes, out);
    out += " bytes in ";
    append_number(result.trusted_lines, out);
    out += " lines, ours ";
    append_number(result.our_bytes, out);
    out += " bytes in ";
    append_number(result.our_lines, out);
    out += " lines";
    if (result.parting_line == 0) {
      out += ", by the line ends alone\n";
    } else if (result.parting_line > result.our_lines) {
      out += "; they part after our last line, line ";
      append_number(result.our_lines, out);
      out += ": the trusted file goes on\n";
    } else if (result.parting_line > result.trusted_lines) {
      out += "; they part at ";
      out += describe_place(result.parting_place);
      out += ": the trusted file ends before it\n";
    } else {
      out += "; they part at ";
      out += describe_place(result.parting_place);
      out += '\n';
    }
  }
  append_beyond_text(result, out);
}

}  // namespace grid2asc::compare
