#include "grid_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace grid2asc::gridgen {

namespace {

void store_u32(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
  at[2] = static_cast<unsigned char>(value >> 16);
  at[3] = static_cast<unsigned char>(value >> 24);
}

void store_i32(unsigned char* at, std::int32_t value) { store_u32(at, static_cast<std::uint32_t>(value)); }

// The text's bytes, cut to `width` or padded behind with blanks.
void store_text(unsigned char* at, const std::string& text, std::size_t width) {
  const std::size_t used = std::min(text.size(), width);
  std::memcpy(at, text.data(), used);
  std::memset(at + used, ' ', width - used);
}

// Passes bytes on to the sink until the budget (the file's size after the
// cut) is spent, then swallows the rest.
class BudgetedSink {
 public:
  BudgetedSink(const ByteSink& sink, std::uint64_t budget) : sink_(sink), budget_(budget) {}

  bool spent() const { return budget_ == 0; }

  void put(const unsigned char* data, std::size_t size) {
    const auto used = static_cast<std::size_t>(std::min<std::uint64_t>(size, budget_));
    if (used > 0) {
      sink_(data, used);
      budget_ -= used;
    }
  }

 private:
  const ByteSink& sink_;
  std::uint64_t budget_;
};

}  // namespace

void fill_header_record(const GridDescription& description, std::span<unsigned char, RECORD_LENGTH> record) {
  unsigned char* at = record.data();
  std::memset(at, description.fill, RECORD_LENGTH);
  store_text(at + IDENT_OFFSET, description.ident, IDENT_LENGTH);
  store_text(at + LABEL_OFFSET, description.label, LABEL_LENGTH);
  store_i32(at + COL_COUNT_OFFSET, description.col_count);
  store_i32(at + ROW_COUNT_OFFSET, description.row_count);
  store_i32(at + THIRD_COUNT_OFFSET, description.third_count);
  for (std::size_t i = 0; i < HEADER_REAL_COUNT; ++i) {
    store_u32(at + HEADER_REALS_OFFSET + 4 * i, description.header_real_bits[i]);
  }
}

void fill_row_record(const GridDescription& description, std::int64_t row,
                     std::span<unsigned char, RECORD_LENGTH> record) {
  unsigned char* at = record.data();
  const std::int32_t values = std::clamp(resolved_values_per_row(description), 0, MAX_ROW_VALUES);
  const std::size_t used = ROW_VALUES_OFFSET + 4 * static_cast<std::size_t>(values);
  std::memset(at + used, description.fill, RECORD_LENGTH - used);
  // Unset, the lead is the row's number (taken modulo 2^32).
  const std::uint32_t lead = description.row_lead ? static_cast<std::uint32_t>(*description.row_lead)
                                                  : static_cast<std::uint32_t>(row);
  store_u32(at + ROW_LEAD_OFFSET, lead);
  for (std::int32_t col = 1; col <= values; ++col) {
    store_u32(at + ROW_VALUES_OFFSET + 4 * static_cast<std::size_t>(col - 1),
              value_bits(description, row, col));
  }
}

void write_grid(const GridDescription& description, const ByteSink& sink) {
  validate(description);
  BudgetedSink out(sink, grid_file_size(description));
  std::array<unsigned char, RECORD_LENGTH> record{};

  fill_header_record(description, record);
  out.put(record.data(), record.size());

  const std::int64_t rows = resolved_rows_present(description);
  for (std::int64_t row = 1; row <= rows && !out.spent(); ++row) {
    fill_row_record(description, row, record);
    out.put(record.data(), record.size());
  }

  record.fill(description.fill);
  std::uint64_t trailing = description.trailing;
  while (trailing > 0 && !out.spent()) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(trailing, RECORD_LENGTH));
    out.put(record.data(), piece);
    trailing -= piece;
  }
}

void write_grid(const GridDescription& description, std::FILE* file) {
  write_grid(description, [file](const unsigned char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file) != size) {
      throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
    }
  });
  if (std::fflush(file) != 0) {
    throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
  }
}

std::vector<unsigned char> make_grid_bytes(const GridDescription& description) {
  validate(description);
  std::vector<unsigned char> bytes;
  bytes.reserve(static_cast<std::size_t>(grid_file_size(description)));
  write_grid(description, [&bytes](const unsigned char* data, std::size_t size) {
    bytes.insert(bytes.end(), data, data + size);
  });
  return bytes;
}

}  // namespace grid2asc::gridgen
