// What a line of the program's or the parallel search tool's output is to the b-file writer.
#pragma once

#include <cstddef>
#include <string_view>

// The characters the b-file writer reads of any line. More than the most digits a number of any
// base can have (333, in base 36) and than the longest prompt, so a line that is cut there is a
// prompt line or no number at all.
inline constexpr std::size_t longest_line_read = 1000;

enum class LineKind {
    skipped,       // a prompt line, a digit-count header or an empty line
    number,        // a number of the base as the program writes it
    too_long,      // digits of the base as in a number, but more than any number of the base has
    not_a_number,  // anything else
};

// Tells the lines read for one base apart.
class LineSorter {
  public:
    explicit LineSorter(int base);

    // Sorts a line read without its line end, or the first longest_line_read characters of a
    // longer one. A number is 1 to most_digits() digits of the base, in upper case, with no
    // leading zero: the program writes no other.
    LineKind kind_of(std::string_view line) const;

    // Returns the most digits a number of the base can have: past them even the largest sum of
    // the digits' powers is below the smallest number.
    std::size_t most_digits() const { return most_digits_; }

  private:
    int base_;
    std::size_t most_digits_;
};
