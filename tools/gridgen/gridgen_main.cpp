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

using grid2asc::gridgen::GridDescription;

void print_help(std::ostream& out) {
  out << "usage: gridgen --out FILE [--description FILE] [--KEY VALUE...]...\n"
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
         "Settings (as flags '--KEY VALUE...'; '-' may stand for '_' in a key):\n";
  for (const auto& setting : grid2asc::gridgen::setting_help()) {
    std::string key = setting.key;
    if (setting.alias != nullptr) {
      key += " (";
      key += setting.alias;
      key += ")";
    }
    std::string line = "  " + key + " " + setting.values;
    if (line.size() < 34) {
      line.resize(34, ' ');
    } else {
      line += "\n" + std::string(34, ' ');
    }
    out << line << setting.meaning << "\n";
  }
  out << "\n"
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
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Flag {
  std::string key;
  std::vector<std::string_view> values;
};

bool is_flag(std::string_view arg) { return arg.size() > 2 && arg.substr(0, 2) == "--"; }

int run(int argc, char** argv) {
  std::string out_path;
  std::string description_path;
  std::vector<Flag> flags;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      print_help(std::cout);
      return 0;
    }
    if (!is_flag(arg)) {
      throw std::runtime_error("expected a --flag, got '" + std::string(arg) + "'");
    }
    Flag flag{std::string(arg.substr(2)), {}};
    while (i + 1 < argc && !is_flag(argv[i + 1])) {
      flag.values.emplace_back(argv[++i]);
    }
    if (flag.key == "out" || flag.key == "description") {
      if (flag.values.size() != 1) {
        throw std::runtime_error("--" + flag.key + " takes one file name");
      }
      (flag.key == "out" ? out_path : description_path) = std::string(flag.values[0]);
    } else {
      flags.push_back(std::move(flag));
    }
  }
  if (out_path.empty()) {
    throw std::runtime_error("no --out FILE given (see --help)");
  }

  GridDescription description;
  if (!description_path.empty()) {
    try {
      grid2asc::gridgen::parse_description(read_file(description_path), description);
    } catch (const grid2asc::gridgen::DescriptionError& error) {
      throw std::runtime_error(description_path + ": " + error.what());
    }
  }
  for (const Flag& flag : flags) {
    grid2asc::gridgen::apply_setting(description, flag.key, flag.values);
  }
  grid2asc::gridgen::validate(description);

  if (out_path == "-") {
    grid2asc::gridgen::write_grid(description, stdout);
    return 0;
  }
  std::FILE* file = std::fopen(out_path.c_str(), "wb");
  if (file == nullptr) {
    throw std::runtime_error("cannot create " + out_path + ": " + std::strerror(errno));
  }
  try {
    grid2asc::gridgen::write_grid(description, file);
  } catch (...) {
    std::fclose(file);
    throw;
  }
  if (std::fclose(file) != 0) {
    throw std::runtime_error("cannot close " + out_path + ": " + std::strerror(errno));
  }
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
