// Lines of a stream read in a buffer of bounded size, so that no line, however long, is held
// whole.
#pragma once

#include <cstddef>
#include <istream>
#include <string_view>
#include <vector>

class LineReader {
  public:
    // Reads from in, keeping at most most_kept characters of each line.
    LineReader(std::istream& in, std::size_t most_kept);

    // Reads the next line; returns false at the end of input or when in fails.
    bool next();

    // The line last read, without its line end, or its first most_kept characters when it is
    // longer.
    std::string_view text() const { return {buffer_.data(), length_}; }

    // Whether the line last read was longer than most_kept characters. Its rest is skipped, not
    // kept, by the next call to next().
    bool cut() const { return cut_; }

  private:
    std::istream& in_;
    std::vector<char> buffer_;
    std::size_t length_ = 0;
    bool cut_ = false;
};
