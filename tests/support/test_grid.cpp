#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

std::string blank_padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

gridgen::GridDescription TestGrid::description(std::int32_t col_count, std::int32_t row_count) const {
  gridgen::GridDescription d;
  d.ident = "KOLBANDE.94" + ident_rest;
  d.label = label;
  d.col_count = col_count;
  d.row_count = row_count;
  d.third_count = third_count;
  for (std::size_t i = 0; i < header_reals.size(); ++i)
    d.header_real_bits[i] = gridgen::float_bits(header_reals[i]);
  d.pattern.kind = gridgen::PatternKind::constant;
  d.pattern.base = value;
  return d;
}

std::string TestGrid::header_line_1(const std::string& first11) const {
  return first11 + blank_padded(ident_rest, gridgen::IDENT_LENGTH - 11) +
         blank_padded(label, gridgen::LABEL_LENGTH) + "\r\n";
}

std::string TestGrid::header_lines(const std::string& first11, const std::string& counts) const {
  return header_line_1(first11) + counts + header_real_fields + "\r\n";
}

}  // namespace grid2asc::testing
