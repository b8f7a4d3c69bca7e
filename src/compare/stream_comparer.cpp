#include "compare/stream_comparer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace grid2asc::compare {
namespace {

constexpr unsigned char CR = 13;
constexpr unsigned char LF = 10;
constexpr std::size_t TRUSTED_BUFFER_SIZE = 64 * 1024;

}  // namespace

StreamComparer::StreamComparer(ByteSource& trusted, GridValues* values, DifferenceSink& sink,
                               std::int64_t max_differences)
    : trusted_(trusted),
      values_(values),
      sink_(sink),
      max_differences_(max_differences),
      buffer_(TRUSTED_BUFFER_SIZE) {
  place_ = lines_.place(1);
  length_ = lines_.length(place_);
  whole_ = static_cast<std::size_t>(length_) + LINE_END_LENGTH;
}

std::size_t StreamComparer::fill(std::size_t wanted) {
  std::size_t available = end_ - begin_;
  if (available >= wanted || trusted_at_end_) return available;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, available);
    begin_ = 0;
    end_ = available;
  }
  while (end_ < wanted) {
    const std::size_t count = trusted_.read(buffer_.data() + end_, buffer_.size() - end_);
    if (count == 0) {
      trusted_at_end_ = true;
      break;
    }
    end_ += count;
  }
  return end_ - begin_;
}

void StreamComparer::consume(std::size_t count) {
  begin_ += count;
  result_.trusted_bytes += static_cast<std::int64_t>(count);
}

void StreamComparer::take(const unsigned char* data, std::size_t size) {
  result_.our_bytes += static_cast<std::int64_t>(size);
  while (size > 0) {
    if (our_fill_ == 0 && size >= whole_) {
      const std::size_t line = whole_;
      compare_line(data);
      next_line(data);
      data += line;
      size -= line;
      continue;
    }
    const std::size_t step = std::min(whole_ - our_fill_, size);
    std::memcpy(our_line_ + our_fill_, data, step);
    our_fill_ += step;
    data += step;
    size -= step;
    if (our_fill_ == whole_) {
      compare_line(our_line_);
      next_line(our_line_);
      our_fill_ = 0;
    }
  }
}

void StreamComparer::next_line(const unsigned char* ours) {
  ++result_.our_lines;
  our_line_offset_ += static_cast<std::int64_t>(whole_);
  if (place_.kind == LineKind::header_counts) {
    const std::string_view counts(reinterpret_cast<const char*>(ours), static_cast<std::size_t>(length_));
    lines_ = OutputLines(OutputLines::values_per_row_shown(counts));
  }
  place_ = lines_.place(place_.line + 1);
  length_ = lines_.length(place_);
  whole_ = static_cast<std::size_t>(length_) + LINE_END_LENGTH;
}

void StreamComparer::compare_line(const unsigned char* ours) {
  if (ours[length_] != CR || ours[length_ + 1] != LF) {
    throw std::logic_error("our output does not have the lines its header gives");
  }
  if (trusted_ended_early_) {
    ++result_.lines_missing;
    keep_beyond(ours, whole_);
    return;
  }
  const std::size_t available = fill(whole_);
  if (available >= whole_ && std::memcmp(buffer_.data() + begin_, ours, whole_) == 0) {
    consume(whole_);
    ++result_.trusted_lines;
    return;
  }
  if (available == 0) {
    mark_parting(place_.line);
    ++result_.lines_missing;
    trusted_ended_at(ours, 0);
    return;
  }

  take_trusted_line(trusted_line_);
  ++result_.trusted_lines;
  const LineText& trusted = trusted_line_;
  if (trusted.end == LineEnd::lf && result_.first_lf_only_line == 0) {
    result_.first_lf_only_line = place_.line;
  }
  if (trusted.length == length_ && trusted.end != LineEnd::none) {
    if (std::memcmp(trusted.bytes.data(), ours, static_cast<std::size_t>(length_)) == 0) return;
    ++result_.differing_lines;
    if (result_.listed < max_differences_) report_fields(trusted.bytes.data(), ours);
    return;
  }
  mark_parting(place_.line);
  ++result_.differing_lines;
  if (result_.listed < max_differences_) report_line(trusted, ours);
  // A line without its line end is the trusted file's last: ours goes on
  // from the same column, or from our next line when the trusted line is
  // the longer.
  if (trusted.end == LineEnd::none) {
    trusted_ended_at(ours, static_cast<std::size_t>(
                               std::min<std::int64_t>(trusted.length, static_cast<std::int64_t>(whole_))));
  }
}

void StreamComparer::trusted_ended_at(const unsigned char* ours, std::size_t column) {
  trusted_ended_early_ = true;
  ours_beyond_from_ = our_line_offset_ + static_cast<std::int64_t>(column);
  keep_beyond(ours + column, whole_ - column);
}

void StreamComparer::keep_beyond(const unsigned char* data, std::size_t size) {
  const std::size_t room = static_cast<std::size_t>(KEPT_PAST_END - result_.kept_beyond);
  const std::size_t count = std::min(size, room);
  std::memcpy(result_.first_beyond.data() + result_.kept_beyond, data, count);
  result_.kept_beyond += static_cast<int>(count);
}

void StreamComparer::take_trusted_line(LineText& line) {
  const auto length = static_cast<std::size_t>(length_);
  const std::size_t available = end_ - begin_;
  const unsigned char* at = buffer_.data() + begin_;
  line.kept = 0;
  // Our line's length first: the trusted line ends where ours does.
  if (available >= length + 2 && at[length] == CR && at[length + 1] == LF) {
    line.length = length_;
    line.end = LineEnd::cr_lf;
  } else if (available >= length + 1 && at[length] == LF && (length == 0 || at[length - 1] != CR)) {
    line.length = length_;
    line.end = LineEnd::lf;
  } else {
    line.length = -1;
  }
  if (line.length >= 0) {
    std::memcpy(line.bytes.data(), at, length);
    line.kept = length_;
    consume(length + (line.end == LineEnd::cr_lf ? 2 : 1));
    return;
  }

  // Elsewhere: up to the next LF, or to the end of the file.
  std::int64_t total = 0;
  bool cr_before = false;
  line.end = LineEnd::none;
  while (fill(1) > 0) {
    const unsigned char* from = buffer_.data() + begin_;
    const std::size_t here = end_ - begin_;
    const auto* lf = static_cast<const unsigned char*>(std::memchr(from, LF, here));
    const std::size_t count = lf != nullptr ? static_cast<std::size_t>(lf - from) : here;
    const std::size_t keep = std::min(count, static_cast<std::size_t>(KEPT_LINE_LENGTH - line.kept));
    std::memcpy(line.bytes.data() + line.kept, from, keep);
    line.kept += static_cast<int>(keep);
    total += static_cast<std::int64_t>(count);
    if (count > 0) cr_before = from[count - 1] == CR;
    if (lf != nullptr) {
      consume(count + 1);
      line.end = cr_before ? LineEnd::cr_lf : LineEnd::lf;
      if (cr_before) --total;
      break;
    }
    consume(count);
  }
  line.length = total;
  line.kept = static_cast<int>(std::min<std::int64_t>(line.kept, total));
}

void StreamComparer::report_fields(const unsigned char* trusted, const unsigned char* ours) {
  Difference& difference = difference_;
  difference.kind = DifferenceKind::fields;
  difference.place = place_;
  difference.field_count = 0;
  LineField fields[MAX_LINE_FIELDS];
  const int count = lines_.fields(place_, length_, fields);
  for (int i = 0; i < count; ++i) {
    const LineField& field = fields[i];
    const auto width = static_cast<std::size_t>(field.width);
    if (std::memcmp(trusted + field.start, ours + field.start, width) == 0) continue;
    FieldDifference& found = difference.fields[static_cast<std::size_t>(difference.field_count++)];
    found.field = field;
    std::memcpy(found.trusted.data(), trusted + field.start, width);
    std::memcpy(found.ours.data(), ours + field.start, width);
    found.bits.reset();
    if (field.kind == FieldKind::real && values_ != nullptr) {
      found.bits = place_.kind == LineKind::row ? values_->row_value(place_.row, field.value)
                                                : values_->header_real(field.value);
    }
  }
  ++result_.listed;
  sink_.difference(difference);
}

void StreamComparer::report_line(const LineText& trusted, const unsigned char* ours) {
  Difference& difference = difference_;
  difference.kind = DifferenceKind::line;
  difference.place = place_;
  difference.field_count = 0;
  difference.trusted = trusted;
  difference.ours.kept = length_;
  difference.ours.length = length_;
  difference.ours.end = LineEnd::cr_lf;
  std::memcpy(difference.ours.bytes.data(), ours, static_cast<std::size_t>(length_));
  ++result_.listed;
  sink_.difference(difference);
}

void StreamComparer::mark_parting(std::int64_t line) {
  if (result_.parting_line != 0) return;
  result_.parting_line = line;
  result_.parting_place = lines_.place(line);
}

CompareResult StreamComparer::finish() {
  if (our_fill_ != 0) throw std::logic_error("our output ends inside a line");
  if (trusted_ended_early_) {
    result_.bytes_beyond = result_.our_bytes - ours_beyond_from_;
    if (result_.bytes_beyond > 0) result_.longer = LongerFile::ours;
  } else {
    // The trusted file goes on past our last line: count what is left, and
    // keep its first bytes.
    bool ends_with_lf = true;
    while (const std::size_t here = fill(1)) {
      const unsigned char* from = buffer_.data() + begin_;
      result_.lines_beyond += std::count(from, from + here, LF);
      ends_with_lf = from[here - 1] == LF;
      keep_beyond(from, here);
      result_.bytes_beyond += static_cast<std::int64_t>(here);
      consume(here);
    }
    if (result_.bytes_beyond > 0) {
      if (!ends_with_lf) ++result_.lines_beyond;
      result_.trusted_lines += result_.lines_beyond;
      result_.longer = LongerFile::trusted;
      mark_parting(place_.line);
    }
  }
  result_.same = result_.differing_lines == 0 && result_.first_lf_only_line == 0 && result_.parting_line == 0;
  return result_;
}

}  // namespace grid2asc::compare
