// The words of a line.
#include "run/lines.hpp"

#include <algorithm>

// The words are views into the text of line, which must outlive them. An empty line, or one of
// blanks alone, gives no words.
std::vector<std::string_view> words_of(std::string_view line, std::string_view blanks) {
    std::vector<std::string_view> words;
    for (std::size_t start; (start = line.find_first_not_of(blanks)) != std::string_view::npos;) {
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find_first_of(blanks), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return words;
}
