#include "batch/plan/batch_options.h"

#include <charconv>
#include <string_view>

namespace grid2asc::batch {
namespace {

constexpr unsigned MAX_JOBS = 1024;

enum class Takes { nothing, value };

struct OptionRow {
  std::string_view short_name;  // "-o"; empty when there is none
  std::string_view long_name;   // "--output-dir"
  Takes takes;
  void (*apply)(BatchOptions& options, const std::string& value, std::string& error);
};

void set_jobs(BatchOptions& options, const std::string& value, std::string& error) {
  unsigned jobs = 0;
  const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), jobs);
  if (failed != std::errc() || end != value.data() + value.size() || jobs < 1 || jobs > MAX_JOBS) {
    error =
        "-j takes a number of files at once from 1 to " + std::to_string(MAX_JOBS) + ", not '" + value + "'";
    return;
  }
  options.jobs = jobs;
}

void set_max_differences(BatchOptions& options, const std::string& value, std::string& error) {
  std::int64_t count = 0;
  const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (failed != std::errc() || end != value.data() + value.size() || count < 0) {
    error = "--max-differences takes a number of differences from 0 up, not '" + value + "'";
    return;
  }
  options.max_differences = count;
}

void set_shard(BatchOptions& options, const std::string& value, std::string& error) {
  // A second --shard, as from a script that adds one to a command line
  // already holding one, would leave a shard unconverted: say so.
  if (options.shard) {
    error = "--shard given twice: a run converts one shard";
    return;
  }
  options.shard = parse_shard(value, error);
}

// The options, one row each: a new option is one more row.
const OptionRow OPTION_TABLE[] = {
    {"-o", "--output-dir", Takes::value,
     [](BatchOptions& o, const std::string& v, std::string&) { o.output_dir = v; }},
    {"", "--suffix", Takes::value, [](BatchOptions& o, const std::string& v, std::string&) { o.suffix = v; }},
    {"", "--output", Takes::value,
     [](BatchOptions& o, const std::string& v, std::string&) { o.output_file = v; }},
    {"-r", "--recursive", Takes::nothing,
     [](BatchOptions& o, const std::string&, std::string&) { o.recursive = true; }},
    {"", "--include", Takes::value,
     [](BatchOptions& o, const std::string& v, std::string&) { o.includes.push_back(v); }},
    {"", "--exclude", Takes::value,
     [](BatchOptions& o, const std::string& v, std::string&) { o.excludes.push_back(v); }},
    {"", "--skip-existing", Takes::nothing,
     [](BatchOptions& o, const std::string&, std::string&) { o.skip_existing = true; }},
    {"", "--fsync", Takes::nothing,
     [](BatchOptions& o, const std::string&, std::string&) { o.fsync = true; }},
    {"", "--force", Takes::nothing,
     [](BatchOptions& o, const std::string&, std::string&) { o.force = true; }},
    {"", "--keep-partial", Takes::nothing,
     [](BatchOptions& o, const std::string&, std::string&) { o.keep_partial = true; }},
    {"-j", "--jobs", Takes::value, set_jobs},
    {"", "--compare", Takes::value,
     [](BatchOptions& o, const std::string& v, std::string&) { o.compare_dir = v; }},
    {"", "--max-differences", Takes::value, set_max_differences},
    {"", "--strict", Takes::nothing,
     [](BatchOptions& o, const std::string&, std::string&) { o.strict = true; }},
    {"", "--files-from", Takes::value,
     [](BatchOptions& o, const std::string& v, std::string&) { o.files_from.push_back(v); }},
    {"-0", "--null", Takes::nothing,
     [](BatchOptions& o, const std::string&, std::string&) { o.null_separated = true; }},
    {"", "--shard", Takes::value, set_shard},
    {"", "--report", Takes::value,
     [](BatchOptions& o, const std::string& v, std::string&) { o.report_file = v; }},
    {"", "--vrt", Takes::nothing, [](BatchOptions& o, const std::string&, std::string&) { o.vrt = true; }},
    {"", "--convert", Takes::nothing,
     [](BatchOptions& o, const std::string&, std::string&) { o.convert = true; }},
    {"-q", "--quiet", Takes::nothing,
     [](BatchOptions& o, const std::string&, std::string&) { o.quiet = true; }},
    {"-h", "--help", Takes::nothing,
     [](BatchOptions& o, const std::string&, std::string&) { o.help = true; }},
    {"", "--version", Takes::nothing,
     [](BatchOptions& o, const std::string&, std::string&) { o.version = true; }},
};

const OptionRow* find_short(std::string_view word) {
  for (const OptionRow& row : OPTION_TABLE) {
    if (!row.short_name.empty() && word.substr(0, 2) == row.short_name) return &row;
  }
  return nullptr;
}

const OptionRow* find_long(std::string_view name) {
  for (const OptionRow& row : OPTION_TABLE) {
    if (row.long_name == name) return &row;
  }
  return nullptr;
}

// The options of lists, shards, reports and VRT files, together.
std::string check_archive_options(const BatchOptions& options) {
  if (options.null_separated && options.files_from.empty()) return "-0 goes with --files-from";
  std::size_t standard_input_lists = 0;
  for (const std::string& list : options.files_from) {
    if (list.empty()) return "--files-from takes a file name, or - for standard input";
    if (list == "-") ++standard_input_lists;
  }
  if (standard_input_lists > 1) return "--files-from - reads standard input once: give it once";
  if (options.report_file && options.report_file->empty()) return "--report takes a file name";
  if (options.report_file && *options.report_file == "-" && options.compare_dir)
    return "--report - writes on standard output, where --compare writes its verdicts: name a file";
  if (options.convert && !options.vrt)
    return "--convert goes with --vrt (converting is what runs without it)";
  if (options.vrt && options.compare_dir)
    return "--vrt writes files and --compare writes none: give one of them";
  return {};
}

// What the options say together, once all are read.
std::string check_together(const BatchOptions& options) {
  if (options.help || options.version) return {};
  if (options.files.empty() && options.files_from.empty()) return "no FILE given";
  if (const std::string error = check_archive_options(options); !error.empty()) return error;
  if (options.output_file) {
    if (options.files.size() != 1) return "--output names the output of a single FILE";
    if (options.output_dir || options.suffix) return "--output goes with neither -o nor --suffix";
    if (options.output_file->empty()) return "--output takes a file name";
  }
  if (options.output_dir && options.output_dir->empty()) return "-o takes a folder name";
  if (options.force && options.skip_existing)
    return "--force replaces existing outputs and --skip-existing leaves them: give one of them";
  if (!options.includes.empty() && !options.recursive)
    return "--include picks files under folders: it goes with -r";
  for (const std::string& pattern : options.includes) {
    if (pattern.empty()) return "--include takes a pattern of file names";
  }
  for (const std::string& pattern : options.excludes) {
    if (pattern.empty()) return "--exclude takes a pattern of file names";
  }
  if (options.compare_dir) {
    if (options.compare_dir->empty()) return "--compare takes a folder name";
    if (options.force || options.keep_partial || options.skip_existing || options.fsync)
      return "--compare writes nothing: it goes with none of --force, --keep-partial, --skip-existing and "
             "--fsync";
  } else if (options.max_differences) {
    return "--max-differences goes with --compare";
  } else if (options.strict) {
    return "--strict goes with --compare";
  }
  if (options.suffix) {
    if (options.suffix->empty()) return "--suffix takes a non-empty ending";
    if (options.suffix->find_first_of("/\\") != std::string::npos)
      return "--suffix takes an ending without a folder";
  }
  return {};
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& words) {
  ParsedOptions parsed;
  BatchOptions& options = parsed.options;
  bool only_files = false;
  for (std::size_t i = 0; i < words.size() && parsed.error.empty(); ++i) {
    const std::string& word = words[i];
    if (only_files || word == "-" || word.empty() || word[0] != '-') {
      options.files.push_back(word);
      continue;
    }
    if (word == "--") {
      only_files = true;
      continue;
    }
    const OptionRow* row = nullptr;
    std::string value;
    bool has_value = false;
    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      row = find_long(std::string_view(word).substr(0, equals));
      if (row != nullptr && equals != std::string::npos) {
        value = word.substr(equals + 1);
        has_value = true;
      }
    } else {
      row = find_short(word);
      if (row != nullptr && word.size() > 2) {
        value = word.substr(2);
        has_value = true;
      }
    }
    if (row == nullptr) {
      parsed.error = "unknown option " + word;
      break;
    }
    if (row->takes == Takes::nothing && has_value) {
      parsed.error = "option " + std::string(row->long_name) + " takes no value";
      break;
    }
    if (row->takes == Takes::value && !has_value) {
      if (i + 1 >= words.size()) {
        parsed.error = "option " + word + " needs a value";
        break;
      }
      value = words[++i];
    }
    row->apply(options, value, parsed.error);
  }
  if (parsed.error.empty()) parsed.error = check_together(options);
  return parsed;
}

std::string usage_text() {
  return "Usage: grid2asc-batch [options] FILE...\n"
         "Converts each binary grid FILE into its ASCII grid file, byte for byte as grid2asc\n"
         "does when it is run in FILE's folder and FILE's name is typed at its prompt.\n"
         "\n"
         "By default each output goes beside its input, under the name grid2asc derives\n"
         "(characters 5 to 7 of the name become ASC: KOLBANDE.94 gives KOLBASCE.94).\n"
         "\n"
         "Options:\n"
         "  -o, --output-dir DIR  write the outputs into the folder DIR\n"
         "      --suffix EXT      name each output after its whole input name plus EXT\n"
         "                        (tile1.grd with --suffix .asc gives tile1.grd.asc)\n"
         "      --output FILE     name the output of a single FILE\n"
         "  -r, --recursive       a FILE that is a folder stands for every file under it\n"
         "                        (sorted); with -o, each output keeps its folder below FILE.\n"
         "                        A file found there that is another's output or VRT, or\n"
         "                        whose derived name is its own, is passed over (counted)\n"
         "      --include GLOB    with -r, convert only the files found under folders whose\n"
         "                        own name (not their folders') matches GLOB ('*.94'; may\n"
         "                        be given more than once); files named are all taken\n"
         "      --exclude GLOB    never convert a file whose own name matches GLOB, found\n"
         "                        under a folder or named; wins over --include (may be\n"
         "                        given more than once)\n"
         "      --force           replace an output file that is already there\n"
         "      --skip-existing   leave an output that is already there, and count its input\n"
         "                        skipped: a failed or stopped batch resumes where it ended\n"
         "      --fsync           flush each output and its folder to disk before it counts\n"
         "      --keep-partial    keep what a failed conversion wrote, as grid2asc keeps it\n"
         "  -j, --jobs N          convert up to N files at once (default: one per core)\n"
         "      --compare DIR     write nothing: compare each output with the file of its\n"
         "                        name in DIR, and report it same, different or missing\n"
         "      --max-differences N  with --compare, list up to N differences of a file\n"
         "                        (default 10)\n"
         "      --strict          with --compare, count a file in DIR that no FILE maps to\n"
         "                        as a difference\n"
         "      --files-from LIST add the names listed in the file LIST, one a line\n"
         "                        (- reads the list from standard input)\n"
         "  -0, --null            with --files-from, the names end with NUL bytes\n"
         "      --shard K/N       convert only shard K (0 to N-1) of the N shards of the\n"
         "                        whole list, balanced by bytes; the split follows from\n"
         "                        the inputs' names and sizes, not from their order\n"
         "      --report FILE     write a JSON Lines report into the new file FILE (- for\n"
         "                        standard output): an object for each FILE as it\n"
         "                        finishes, then a summary\n"
         "      --vrt             write a GDAL VRT file describing each binary grid FILE\n"
         "                        (FILE.vrt where its output goes), and no ASCII file\n"
         "      --convert         with --vrt, write the ASCII files too\n"
         "  -q, --quiet           show no progress and no summary\n"
         "  -h, --help            show this help and exit\n"
         "      --version         show the version and exit\n"
         "\n"
         "A name longer than 40 characters, or beginning or ending with a blank, is not\n"
         "what grid2asc reads at its prompt: give --suffix or --output for such a FILE.\n"
         "\n"
         "Exit status: 0 when every FILE converted, 1 when any failed, 2 for a usage error.\n"
         "With --compare: 0 when every output is the same as its file in DIR, 1 when any\n"
         "differs, is missing or failed, 2 for a usage error. Files in DIR that no FILE\n"
         "maps to are listed as extra and leave the status as it is; with --strict they\n"
         "make it 1.\n";
}

}  // namespace grid2asc::batch
