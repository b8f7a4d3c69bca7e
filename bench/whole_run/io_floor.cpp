// io_floor: the I/O floor of a conversion. It makes the system calls that
// grid2asc makes for the same input, in the same order and with the same
// sizes, and formats nothing:
//
// - the console: the two prompt records, one read of standard input for the
//   typed name, the two echo lines, the end message and the stop message;
// - the input file opened read-write, every record read as one read of 1024
//   bytes and one of 824, in record order, without repositioning;
// - the output file (characters 5 to 7 of the name become ASC) created
//   exclusively, written in blocks of 1024 bytes as its buffer fills, the
//   rest at the close: as many bytes as the conversion writes, worked out
//   from the header's counts (140 bytes for the header lines, then for each
//   row 12 n + 2 ceil(n / 6) bytes, or 2 when n is 0).
//
// The blocks it writes hold blanks and line ends, not the values: the time
// it takes is what the file system and the 1024-byte buffers cost, the part
// of a conversion that no formatting can make faster.
//
// `io_floor --large BYTES` is the large-transfer floor: the same bytes in,
// the same bytes out, but the row records read and the output written in
// transfers of BYTES, as grid2asc-batch makes them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t RECORD_LENGTH = 1848;
constexpr std::size_t FIRST_CHUNK = 1024;
constexpr std::size_t BLOCK_SIZE = 1024;
constexpr std::size_t CONSOLE_READ_SIZE = 132;
constexpr std::size_t NAME_FIELD = 40;
constexpr std::int64_t MAX_ROW_VALUES = 461;
constexpr int FIRST_FILE_HANDLE = 5;

[[noreturn]] void fail(const char* what, const std::string& name = {}) {
  std::fprintf(stderr, "io_floor: %s%s%s: %s\n", what, name.empty() ? "" : " ", name.c_str(),
               errno != 0 ? std::strerror(errno) : "unexpected end of file");
  std::_Exit(1);
}

void console(std::string_view text) {
  // Like the console's own writes, unexamined.
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
}

// One file opened as the program's platform opens it: the descriptor moved
// above the standard handles, then checked for being a directory.
int open_file(const std::string& name, int flags) {
  const int fd = ::open(name.c_str(), flags | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, FIRST_FILE_HANDLE);
  ::close(fd);
  if (moved < 0) fail("cannot move the descriptor of", name);
  struct stat info {};
  if (::fstat(moved, &info) != 0 || S_ISDIR(info.st_mode)) fail("cannot use", name);
  return moved;
}

void read_chunk(int fd, unsigned char* buffer, std::size_t size) {
  errno = 0;
  if (::read(fd, buffer, size) != static_cast<ssize_t>(size)) fail("cannot read a whole record");
}

void read_record(int fd, unsigned char* buffer) {
  read_chunk(fd, buffer, FIRST_CHUNK);
  read_chunk(fd, buffer + FIRST_CHUNK, RECORD_LENGTH - FIRST_CHUNK);
}

void write_block(int fd, const unsigned char* block, std::size_t size) {
  errno = 0;
  if (::write(fd, block, size) != static_cast<ssize_t>(size)) fail("cannot write the output");
}

std::int32_t int_at(const unsigned char* data) {
  std::uint32_t word = 0;
  for (int i = 3; i >= 0; --i) word = word << 8 | data[i];
  return static_cast<std::int32_t>(word);
}

std::uint64_t row_size(std::int64_t n) {
  return n == 0 ? 2 : static_cast<std::uint64_t>(12 * n + 2 * ((n + 5) / 6));
}

// The typed name: the line's first 40 characters, blank-padded.
std::array<char, NAME_FIELD> typed_name() {
  std::array<char, NAME_FIELD> field;
  field.fill(' ');
  char buffer[CONSOLE_READ_SIZE];
  const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (count <= 0) fail("no name on standard input");
  const auto line = std::string_view(buffer, static_cast<std::size_t>(count));
  const std::string_view name = line.substr(0, std::min(line.find_first_of("\r\n"), NAME_FIELD));
  std::copy(name.begin(), name.end(), field.begin());
  return field;
}

std::string trimmed(const std::array<char, NAME_FIELD>& field) {
  const std::string_view text(field.data(), field.size());
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t transfer = BLOCK_SIZE;
  if (argc == 3 && std::string_view(argv[1]) == "--large") transfer = std::strtoull(argv[2], nullptr, 10);
  if ((argc != 1 && argc != 3) || transfer == 0) {
    std::fprintf(stderr, "usage: io_floor [--large BYTES]\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  [[maybe_unused]] const bool input_is_terminal = ::isatty(STDIN_FILENO) == 1;
  [[maybe_unused]] const bool output_is_terminal = ::isatty(STDOUT_FILENO) == 1;

  console("Enter UNFORMATTED (binary) input grid file name: ");
  console("\r\n");
  console("[options: KOLBANDE.94, KOLBANDC.94, KOLBANDW.94]");
  std::array<char, NAME_FIELD> name = typed_name();

  const std::string input_name = trimmed(name);
  const int input = open_file(input_name, O_RDWR);
  if (input < 0) fail("cannot open", input_name);
  console("\r\n");
  console("Opened UNFORMATTED (input) file - " + std::string(name.data(), name.size()));

  name[4] = 'A';
  name[5] = 'S';
  name[6] = 'C';
  const std::string output_name = trimmed(name);
  if (open_file(output_name, O_RDWR) >= 0 || errno != ENOENT) fail("the output must not exist:", output_name);
  const int output = open_file(output_name, O_RDWR | O_CREAT | O_EXCL);
  if (output < 0) fail("cannot create", output_name);
  console("\r\n");
  console("Opened ASCII (output) file - " + std::string(name.data(), name.size()));

  std::array<unsigned char, RECORD_LENGTH> record{};
  read_record(input, record.data());
  const std::int32_t col_count = int_at(record.data() + 64);
  const std::int32_t row_count = int_at(record.data() + 68);
  const std::int64_t n = std::max<std::int32_t>(col_count, 0);
  if (row_count > 0 && n > MAX_ROW_VALUES) {
    errno = 0;
    fail("col_count above 461: the conversion fails at the first row");
  }

  // Text of the right shape, so the file written is a text file of the
  // conversion's size.
  std::vector<unsigned char> block(transfer, ' ');
  for (std::size_t i = 72; i + 1 < transfer; i += 74) {
    block[i] = '\r';
    block[i + 1] = '\n';
  }

  // The output buffer fills as the conversion's does: a block goes out only
  // when the buffer is full and more characters come.
  // In large transfers the records come out of reads of `transfer` bytes.
  std::vector<unsigned char> records(transfer == BLOCK_SIZE ? 0 : transfer);
  std::size_t records_left = 0;
  std::uint64_t buffered = 140;
  for (std::int32_t row = 1; row <= row_count; ++row) {
    if (records.empty()) {
      read_record(input, record.data());
    } else {
      while (records_left < RECORD_LENGTH) {
        errno = 0;
        const ssize_t count = ::read(input, records.data(), records.size());
        if (count <= 0) fail("cannot read a whole record");
        records_left += static_cast<std::size_t>(count);
      }
      records_left -= RECORD_LENGTH;
    }
    buffered += row_size(n);
    while (buffered > transfer) {
      write_block(output, block.data(), transfer);
      buffered -= transfer;
    }
  }

  ::close(input);
  write_block(output, block.data(), static_cast<std::size_t>(buffered));
  ::close(output);

  console("\r\n");
  console("Normal end -stop");
  console("\r\n");
  console("Stop - Program terminated.\r\n");
  console("\r\n");
  return 0;
}
