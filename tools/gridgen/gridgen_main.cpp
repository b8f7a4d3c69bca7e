// gridgen: writes a synthetic binary grid file from a description file and
// command-line settings. Used for the sample grid, the tests and the
// benchmarks; it can write malformed files on purpose.

#include "description_parser.h"
#include "grid_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace gridgen = grid2asc::gridgen;

void print_help() {
  std::cout << "usage: gridgen --out FILE [--description FILE] [--KEY VALUE...]...\n"
               "\n"
               "Writes a binary grid file of 1848-byte records: the header record, then\n"
               "one record per row. Settings come from the description file first, then\n"
               "from the flags, which override it whatever their order. A description\n"
               "file holds one setting per line, 'KEY VALUE...', '#' starting a comment.\n"
               "\n"
               "  --out FILE           the file to write ('-' for standard output)\n"
               "  --description FILE   read settings from FILE\n"
               "  --help               show this text\n"
               "\n"
               "Settings (as flags '--KEY VALUE...'; '-' may stand for '_' in a key):\n"
            << gridgen::settings_help()
            << "\n"
               "A real is a decimal number, inf, nan, or a bit pattern such as 0x7FC00000.\n"
               "A text is taken as written or, in double quotes, with the escapes\n"
               "\\\\ \\\" \\n \\r \\t \\0 \\xHH. Rows and columns count from 1. Values:\n"
               "  constant     base\n"
               "  ramp         base + (row - 1) * row_step + (col - 1) * col_step\n"
               "  random       uniform in [low, high], reproducible from seed\n"
               "  random_bits  any 32-bit pattern, reproducible from seed\n"
               "  bits         the bits list, cycled over all values of the file\n"
               "The trailing bytes are appended first, then cut_short bytes are removed\n"
               "from the end of the whole file.\n"
               "\n"
               "example: gridgen --rows 100000 --cols 461 --pattern random --seed 1 --out big.grd\n";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int run(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const gridgen::CommandLine line = gridgen::read_command_line(args);
  if (line.help) {
    print_help();
    return 0;
  }
  gridgen::GridDescription description;
  if (!line.description.empty()) {
    const std::string path(line.description);
    try {
      gridgen::parse_description(read_file(path), description);
    } catch (const gridgen::DescriptionError& error) {
      throw std::runtime_error(path + ": " + error.what());
    }
  }
  for (const gridgen::Setting& setting : line.settings) {
    gridgen::apply_setting(description, setting.key, setting.values);
  }
  gridgen::validate(description);

  if (line.out == "-") {
    gridgen::write_grid(description, stdout);
    return 0;
  }
  const std::string out(line.out);
  std::FILE* file = std::fopen(out.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + out + ": " + std::strerror(errno));
  try {
    gridgen::write_grid(description, file);
  } catch (...) {
    std::fclose(file);
    throw;
  }
  if (std::fclose(file) != 0) throw std::runtime_error("cannot close " + out + ": " + std::strerror(errno));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "gridgen: " << error.what() << "\n";
    return 2;
  }
}
