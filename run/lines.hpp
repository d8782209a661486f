// The lines and words of the text that a work directory's files hold, and squeue's answer: split
// one way for all of them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// A line of a text, without its line end, and whether it had one: only a text's last line can
// lack it.
struct TextLine {
    std::string_view text;
    bool ended = false;
};

// The lines of a text in order, for a range-for: every line up to a line end, and then what
// follows the last line end, when anything does. An empty text has none.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}

    struct End {};
    class Iterator {
      public:
        explicit Iterator(std::string_view text) : rest_(text) { ++*this; }
        const TextLine& operator*() const { return line_; }
        Iterator& operator++() {
            at_end_ = rest_.empty();
            const std::size_t end = rest_.find('\n');
            line_ = {rest_.substr(0, end), end != std::string_view::npos};
            rest_.remove_prefix(line_.ended ? end + 1 : rest_.size());
            return *this;
        }
        bool operator==(End) const { return at_end_; }

      private:
        std::string_view rest_;
        TextLine line_;
        bool at_end_ = false;
    };

    Iterator begin() const { return Iterator(text_); }
    End end() const { return {}; }

  private:
    std::string_view text_;
};

// The words of a line, the runs of characters between blanks.
std::vector<std::string_view> words_of(std::string_view line, std::string_view blanks = " \t");
