// The VRT text of a binary grid's header: which headers a VRT can describe,
// the metadata items' texts and the whole document. GDAL's own programs read
// the VRT files grid2asc-batch writes in an end-to-end test.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "batch/tell/vrt_text.h"

namespace grid2asc::testing {
namespace {

using batch::decode_grid_header;
using batch::escaped_text;
using batch::undescribable;
using batch::vrt_text;
using conversion::GridHeader;
using conversion::RECORD_LENGTH;

void store(unsigned char* at, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(word >> (8 * i));
}

GridHeader header_of(std::int32_t cols, std::int32_t rows) {
  GridHeader header;
  header.col_count = cols;
  header.row_count = rows;
  return header;
}

TEST(VrtTextTest, DescribesWhatTheConversionReadsWhole) {
  struct Case {
    const char* name;
    std::int32_t cols;
    std::int32_t rows;
    std::int64_t size;
    const char* fault;  // a part of the reason; empty when describable
  };
  const std::int64_t R = RECORD_LENGTH;
  const Case cases[] = {
      {"one_value", 1, 1, 2 * R, ""},
      {"whole_records", 461, 3, 4 * R, ""},
      {"bytes_after_the_rows", 7, 2, 3 * R + 5, ""},
      {"no_columns", 0, 3, 4 * R, "col count is 0: a VRT describes rows of 1 to 461 values"},
      {"negative_columns", -2, 3, 4 * R, "col count is -2"},
      {"more_than_a_record", 462, 3, 4 * R, "col count is 462"},
      {"no_rows", 7, 0, R, "row count is 0: a VRT describes 1 row or more"},
      {"negative_rows", 7, -1, R, "row count is -1"},
      {"last_row_a_byte_short", 7, 3, 4 * R - 1,
       "holds 7391 bytes, fewer than the header and its 3 rows need (7392)"},
      {"rows_missing", 7, 2147483647, 4 * R, "rows need (3968549781504)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string reason = undescribable(header_of(test.cols, test.rows), test.size);
    if (*test.fault == '\0') {
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_NE(reason.find(test.fault), std::string::npos) << reason;
    }
  }
}

TEST(VrtTextTest, TextFieldsKeepEveryByte) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"printable", "KOLBANDE grid  ", "KOLBANDE grid  "},
      {"backslash", "a\\xb", "a\\\\xb"},
      {"controls", std::string("\0\r\n\x1a\x7f", 5), "\\x00\\x0D\\x0A\\x1A\\x7F"},
      {"above_ascii", "\xe9\xff", "\\xE9\\xFF"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(escaped_text(test.bytes), test.text);
  }
}

TEST(VrtTextTest, TheHeaderRecordAsStored) {
  unsigned char record[RECORD_LENGTH] = {};
  std::memset(record, 'I', 56);
  std::memcpy(record + 56, "LABEL\0<&", 8);
  store(record + 64, 461);
  store(record + 68, 0xFFFFFFFE);
  store(record + 72, 12);
  const std::uint32_t reals[] = {0x3C000000, 0xFFC00001, 0x7F800000, 0x80000000, 0x00000001};
  for (int i = 0; i < 5; ++i) store(record + 76 + 4 * i, reals[i]);
  record[96] = 0xFF;  // the rest of the record is never read

  const GridHeader header = decode_grid_header(record);
  EXPECT_EQ(header.col_count, 461);
  EXPECT_EQ(header.row_count, -2);
  EXPECT_EQ(header.third_count, 12);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(header.header_reals[i]), reals[i]) << i;

  GridHeader described = header;
  described.row_count = 2;
  EXPECT_EQ(vrt_text(described, {"north/my grid&.94", true}),
            "<VRTDataset rasterXSize=\"461\" rasterYSize=\"2\">\n"
            "  <GeoTransform>0, 1, 0, 2, 0, -1</GeoTransform>\n"
            "  <Metadata>\n"
            "    <MDI key=\"HEADER_IDENT\">IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII</MDI>\n"
            "    <MDI key=\"HEADER_LABEL\">LABEL\\x00&lt;&amp;</MDI>\n"
            "    <MDI key=\"THIRD_COUNT\">12</MDI>\n"
            "    <MDI key=\"HEADER_REAL_1\">0.0078125</MDI>\n"
            "    <MDI key=\"HEADER_REAL_2\">-nan(0x400001)</MDI>\n"
            "    <MDI key=\"HEADER_REAL_3\">inf</MDI>\n"
            "    <MDI key=\"HEADER_REAL_4\">-0</MDI>\n"
            "    <MDI key=\"HEADER_REAL_5\">1e-45</MDI>\n"
            "  </Metadata>\n"
            "  <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
            "    <SourceFilename relativeToVRT=\"1\">north/my grid&amp;.94</SourceFilename>\n"
            "    <ImageOffset>1852</ImageOffset>\n"
            "    <PixelOffset>4</PixelOffset>\n"
            "    <LineOffset>1848</LineOffset>\n"
            "    <ByteOrder>LSB</ByteOrder>\n"
            "  </VRTRasterBand>\n"
            "</VRTDataset>\n");
  EXPECT_NE(
      vrt_text(described, {"/data/x.94", false}).find("<SourceFilename relativeToVRT=\"0\">/data/x.94<"),
      std::string::npos);
}

// A name goes into the XML byte for byte: XML's own characters escaped,
// tab and line ends as references (a CR written as it is would be read as
// a LF); a name XML cannot hold is refused, saying why, and every other
// is taken, whatever the length of its UTF-8 sequences.
TEST(VrtTextTest, ANameIsWrittenWholeOrRefused) {
  EXPECT_NE(vrt_text(header_of(1, 1), {"a\tb\r\nc&.94", true})
                .find(">a&#9;b&#13;&#10;c&amp;.94</SourceFilename>"),
            std::string::npos);
  struct Case {
    const char* name;
    std::string bytes;
    std::string why;
  };
  const Case cases[] = {
      {"ascii", "plain.94", ""},
      {"two_to_four_bytes", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8C\x8D \xEF\xBF\xBD.94", ""},
      {"tab_and_line_ends", "a\tb\r\n.94", ""},
      {"latin1", "caf\xE9.94", "its name is not UTF-8 (byte 0xE9 at 4), and a VRT's XML holds UTF-8 only"},
      {"cut_sequence", "x\xE6\x97", "its name is not UTF-8 (byte 0xE6 at 2), and a VRT's XML holds UTF-8 only"},
      {"surrogate", "\xED\xA0\x80", "its name is not UTF-8 (byte 0xED at 1), and a VRT's XML holds UTF-8 only"},
      {"control", "a\x1F.94", "its name holds the character U+001F, which XML 1.0, and so a VRT, cannot hold"},
      {"fffe", "\xEF\xBF\xBE", "its name holds the character U+FFFE, which XML 1.0, and so a VRT, cannot hold"},
      {"ffff", "\xEF\xBF\xBF", "its name holds the character U+FFFF, which XML 1.0, and so a VRT, cannot hold"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(batch::unwritable_in_vrt(test.bytes), test.why);
  }
}

}  // namespace
}  // namespace grid2asc::testing
