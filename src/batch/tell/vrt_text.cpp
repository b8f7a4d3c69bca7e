#include "batch/tell/vrt_text.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "batch/tell/utf8_text.h"
#include "conversion/little_endian.h"

namespace grid2asc::batch {
namespace {

using conversion::MAX_ROW_VALUES;
using conversion::RECORD_LENGTH;

// Where the values of row 1 begin, and how far apart the rows and the
// values lie.
constexpr std::int64_t IMAGE_OFFSET = RECORD_LENGTH + 4;
constexpr std::int64_t PIXEL_OFFSET = 4;
constexpr std::int64_t LINE_OFFSET = RECORD_LENGTH;

constexpr std::uint32_t FLOAT_EXPONENT_MASK = 0x7F800000;
constexpr std::uint32_t FLOAT_FRACTION_MASK = 0x007FFFFF;
constexpr std::uint32_t FLOAT_SIGN_MASK = 0x80000000;

std::int32_t stored_int(const unsigned char* bytes) {
  return static_cast<std::int32_t>(conversion::little_endian_u32(bytes));
}

// Text for XML, in an element or in a double-quoted attribute. Tab and
// the line ends go as references, which a reader takes as they are (a CR
// written as it is would be read as a LF).
std::string xml_escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\t': escaped += "&#9;"; break;
      case '\n': escaped += "&#10;"; break;
      case '\r': escaped += "&#13;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// A real as the shortest decimal that reads back as the same float32
// ("inf" and "-inf" for the infinities); a NaN as "nan" or "-nan" with the
// 23 bits of its fraction, which tell NaNs apart: "nan(0x400000)".
std::string real_text(float real) {
  const auto bits = std::bit_cast<std::uint32_t>(real);
  if ((bits & FLOAT_EXPONENT_MASK) == FLOAT_EXPONENT_MASK && (bits & FLOAT_FRACTION_MASK) != 0) {
    char hex[8];
    const auto end = std::to_chars(hex, hex + sizeof hex, bits & FLOAT_FRACTION_MASK, 16).ptr;
    std::string text = (bits & FLOAT_SIGN_MASK) != 0 ? "-nan(0x" : "nan(0x";
    for (const char* c = hex; c != end; ++c) text += static_cast<char>(*c >= 'a' ? *c - 'a' + 'A' : *c);
    return text + ")";
  }
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, real).ptr;
  return std::string(text, end);
}

void add_item(std::string& text, std::string_view key, std::string_view value) {
  text += "    <MDI key=\"";
  text += key;
  text += "\">";
  text += xml_escaped(value);
  text += "</MDI>\n";
}

}  // namespace

conversion::GridHeader decode_grid_header(const unsigned char (&record)[RECORD_LENGTH]) {
  conversion::GridHeader header;
  std::memcpy(header.header_ident.data(), record, header.header_ident.size());
  std::memcpy(header.header_label.data(), record + 56, header.header_label.size());
  header.col_count = stored_int(record + 64);
  header.row_count = stored_int(record + 68);
  header.third_count = stored_int(record + 72);
  for (std::size_t i = 0; i < header.header_reals.size(); ++i) {
    header.header_reals[i] = std::bit_cast<float>(conversion::little_endian_u32(record + 76 + 4 * i));
  }
  return header;
}

std::string undescribable(const conversion::GridHeader& header, std::int64_t file_size) {
  const std::int64_t cols = header.col_count;
  const std::int64_t rows = header.row_count;
  if (cols < 1 || cols > static_cast<std::int64_t>(MAX_ROW_VALUES)) {
    return "its col count is " + std::to_string(cols) + ": a VRT describes rows of 1 to " +
           std::to_string(MAX_ROW_VALUES) + " values";
  }
  if (rows < 1) return "its row count is " + std::to_string(rows) + ": a VRT describes 1 row or more";
  const std::int64_t needed = (rows + 1) * static_cast<std::int64_t>(RECORD_LENGTH);
  if (file_size < needed) {
    return "it holds " + std::to_string(file_size) + " bytes, fewer than the header and its " +
           std::to_string(rows) + " rows need (" + std::to_string(needed) + ")";
  }
  return {};
}

std::string unwritable_in_vrt(std::string_view name) {
  constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
  std::size_t i = 0;
  while (i < name.size()) {
    const Utf8Sequence sequence = utf8_sequence(name.substr(i));
    if (sequence.length == 0) {
      const auto byte = static_cast<unsigned char>(name[i]);
      return std::string("its name is not UTF-8 (byte 0x") + HEX_DIGITS[byte >> 4] + HEX_DIGITS[byte & 0xF] +
             " at " + std::to_string(i + 1) + "), and a VRT's XML holds UTF-8 only";
    }
    const std::uint32_t c = sequence.code_point;
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
    if (!allowed) {
      char code[8];
      std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(c));
      return std::string("its name holds the character U+") + code + ", which XML 1.0, and so a VRT, cannot hold";
    }
    i += sequence.length;
  }
  return {};
}

std::string vrt_text(const conversion::GridHeader& header, const VrtSource& source) {
  std::string text = "<VRTDataset rasterXSize=\"" + std::to_string(header.col_count) + "\" rasterYSize=\"" +
                     std::to_string(header.row_count) + "\">\n";
  // Cell (col, row), from 0, covers x col to col + 1 and y row_count - row
  // down to row_count - row - 1.
  text += "  <GeoTransform>0, 1, 0, " + std::to_string(header.row_count) + ", 0, -1</GeoTransform>\n";
  text += "  <Metadata>\n";
  const auto bytes = [](const auto& field) {
    return std::string_view(reinterpret_cast<const char*>(field.data()), field.size());
  };
  add_item(text, "HEADER_IDENT", escaped_text(bytes(header.header_ident)));
  add_item(text, "HEADER_LABEL", escaped_text(bytes(header.header_label)));
  add_item(text, "THIRD_COUNT", std::to_string(header.third_count));
  for (std::size_t i = 0; i < header.header_reals.size(); ++i) {
    add_item(text, "HEADER_REAL_" + std::to_string(i + 1), real_text(header.header_reals[i]));
  }
  text += "  </Metadata>\n";
  text += "  <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">\n";
  text += "    <SourceFilename relativeToVRT=\"";
  text += source.relative_to_vrt ? "1" : "0";
  text += "\">" + xml_escaped(source.name) + "</SourceFilename>\n";
  text += "    <ImageOffset>" + std::to_string(IMAGE_OFFSET) + "</ImageOffset>\n";
  text += "    <PixelOffset>" + std::to_string(PIXEL_OFFSET) + "</PixelOffset>\n";
  text += "    <LineOffset>" + std::to_string(LINE_OFFSET) + "</LineOffset>\n";
  text += "    <ByteOrder>LSB</ByteOrder>\n";
  text += "  </VRTRasterBand>\n";
  text += "</VRTDataset>\n";
  return text;
}

std::string escaped_text(std::string_view bytes) {
  constexpr char HEX[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      text += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else {
      text += "\\x";
      text += HEX[byte >> 4];
      text += HEX[byte & 0xF];
    }
  }
  return text;
}

}  // namespace grid2asc::batch
