// Where output lines go: the end of the file named in the dialogue or else standard output, with
// every number under the header of its digit count on whichever of the two it reaches; and the
// prompts, which go to standard output whatever becomes of them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The longest name by which the system can open a file.
extern const std::size_t longest_file_name;

// Writes the header and result lines of one run. Each line is appended to the output file,
// which is opened and closed for this one line, so that a broken-off run keeps every line
// written; it reaches the file whole or not at all. A line that does not get in whole goes to
// standard output instead, as do all of them when there is no file name; from then on the rest of
// its digit count goes there too, after the count's header, so that the file and the console,
// each read alone, show every number under its own header.
class LineWriter {
  public:
    // Lines go to the file of that name, used exactly as given; an empty name means standard
    // output. before_console_output, unless empty, is called before every line that goes to
    // standard output, which something else may share the terminal with.
    LineWriter(std::string file_name, std::function<void()> before_console_output);

    // Starts a digit count with its header, "number of digits : " and the count in two columns.
    void write_header(int digit_count);

    // Writes a number of the digit count of the last header.
    void write_result(const char* digits);

    // Returns whether a header or result line could be written neither to the output file nor to
    // standard output.
    bool line_lost() const { return lost_; }

  private:
    // Writes line to standard output, noting a failure as a lost line; returns whether it got out.
    bool write_to_console(const std::string& line);

    std::string file_name_;
    std::function<void()> before_console_output_;
    // The header of the current digit count and the line being written, with their line ends;
    // reused, so that writing results allocates nothing while the search runs.
    std::string header_;
    std::string line_;
    // Whether the rest of the current digit count goes to standard output, and whether its header
    // has got there.
    bool to_console_ = false;
    bool console_has_header_ = false;
    bool lost_ = false;
};

// Writes a prompt to standard output. A prompt that cannot be written, to a pipe whose reader has
// gone included, is left out without a word: it is no result, and the run goes on.
void write_prompt(const char* text);
