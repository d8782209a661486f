// The b-file written from the lines of a run: every line checked before anything is written.
#include "apps/bfile/bfile_writer.hpp"

#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <string_view>

#include "apps/bfile/input_line.hpp"
#include "apps/bfile/line_reader.hpp"
#include "apps/bfile/narcissistic_check.hpp"

namespace {

// Without leading zeros, a longer numeral is the larger number, and among numerals of one
// length the order of the characters is that of the digits.
struct ByValue {
    bool operator()(const std::string& a, const std::string& b) const {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
};

// A line as a message shows it: a long one by its beginning only, and every byte that is no
// printable ASCII character as \xHH, so that a binary line cannot reach the terminal raw.
std::string shown(const LineReader& line) {
    constexpr std::size_t longest_shown = 60;
    std::string text;
    for (const char byte : line.text().substr(0, longest_shown)) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7f && value != '\\') {
            text += byte;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", value);
            text += escaped;
        }
    }
    if (line.text().size() > longest_shown || line.cut()) text += "...";
    return text;
}

std::string refuse(long line_number, const std::string& what, const LineReader& line) {
    return "line " + std::to_string(line_number) + ' ' + what + ": '" + shown(line) + "'";
}

}  // namespace

std::string write_bfile(int base, std::istream& in, std::ostream& out) {
    const LineSorter sorter(base);
    const std::string of_base = " of base " + std::to_string(base);
    // A number read twice, as from runs that overlap, is one term of the sequence, and is
    // checked once.
    std::set<std::string, ByValue> numbers;
    LineReader line(in, longest_line_read);
    for (long line_number = 1; line.next(); ++line_number) {
        switch (sorter.kind_of(line.text())) {
            case LineKind::skipped:
                break;
            case LineKind::number:
                if (numbers.contains(std::string(line.text()))) break;
                if (!is_narcissistic(line.text(), base)) {
                    const std::string n = std::to_string(line.text().size());
                    return refuse(line_number,
                                  "is not a narcissistic number" + of_base + " (not the sum of its " + n +
                                      " digits each to the power " + n + ")",
                                  line);
                }
                numbers.emplace(line.text());
                break;
            case LineKind::too_long:
                return refuse(line_number,
                              "is longer than any number" + of_base + " can be (" +
                                  std::to_string(sorter.most_digits()) + " digits)",
                              line);
            case LineKind::not_a_number:
                return refuse(line_number, "is not a number" + of_base, line);
        }
    }
    if (in.bad()) return "cannot read standard input";

    long index = 0;
    for (const std::string& number : numbers) {
        out << ++index << ' ' << decimal_of(number, base) << '\n';
    }
    if (!out.flush()) return "cannot write the b-file to standard output";
    return {};
}
