// What the conversion run writes on the console, record by record, for the
// tests that check its dialogue: in-process through the test platform and
// with the built program on a terminal. Each constant is one system write.
#pragma once

#include <string>

namespace grid2asc::testing {

inline const std::string CRLF = "\r\n";

// The two records of the prompt for the input name.
inline const std::string PROMPT_1 = "Enter UNFORMATTED (binary) input grid file name: ";
inline const std::string PROMPT_2 = "[options: KOLBANDE.94, KOLBANDC.94, KOLBANDW.94]";

// The echo records of the two opens: `name` as the 40-character name field
// holds it, blanks after.
inline std::string input_echo(const std::string& name) {
  return "Opened UNFORMATTED (input) file - " + name +
         std::string(name.size() < 40 ? 40 - name.size() : 0, ' ');
}
inline std::string output_echo(const std::string& name) {
  return "Opened ASCII (output) file - " + name + std::string(name.size() < 40 ? 40 - name.size() : 0, ' ');
}
inline const std::string INPUT_ECHO = input_echo("KOLBANDE.94");
inline const std::string OUTPUT_ECHO = output_echo("KOLBASCE.94");
// After a blank typed name: the echo shows the 40 blanks of the field, and
// the output name is the blank field with ASC over characters 5 to 7.
inline const std::string BLANK_INPUT_ECHO = input_echo("");
inline const std::string BLANK_OUTPUT_ECHO = output_echo("    ASC");

inline const std::string END = "Normal end -stop";
// The stop message, written with its line end.
inline const std::string STOP = "Stop - Program terminated.\r\n";

// The first write of the file-name prompt; the unit number and "? " follow
// in writes of their own.
inline const std::string FILE_PROMPT = "File name missing or blank - please enter file name\r\nUNIT ";

}  // namespace grid2asc::testing
