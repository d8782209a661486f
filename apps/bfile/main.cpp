// narcissistic-bfile BASE: reads the lines of the program or of the parallel search tool on
// standard input and writes the b-file of the numbers among them, "i a(i)" with a(i) in decimal,
// in increasing order from i = 1. A line that is no narcissistic number of the base fails the
// whole run before anything is written, so a bad input never leaves a b-file that looks whole.
#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <string_view>

#include "apps/bfile/input_line.hpp"
#include "apps/bfile/line_reader.hpp"
#include "apps/bfile/narcissistic_check.hpp"
#include "apps/bfile/numeral.hpp"
#include "common/version.hpp"

namespace {

constexpr const char* name = "narcissistic-bfile";

void write_usage(std::ostream& out) {
    out << "usage: " << name << " BASE\n"
        << "       " << name << " --help | --version\n"
        << "  writes the b-file of the base-BASE narcissistic numbers (BASE from 2 to 36) in the lines on\n"
        << "  standard input\n";
}

int usage(const std::string& problem) {
    std::cerr << name << ": " << problem << "\n";
    write_usage(std::cerr);
    return 2;
}

// The base from its argument, decimal digits only, any leading zeros read as decimal ones, as
// the parallel search tool reads its numbers; 0 when it is none.
int parse_base(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
    if (text.size() > 2) return 0;
    int value = 0;
    for (const char digit : text) value = value * 10 + (digit - '0');
    return value >= min_base && value <= max_base ? value : 0;
}

// Without leading zeros, a longer numeral is the larger number, and among numerals of one
// length the order of the characters is that of the digits.
struct ByValue {
    bool operator()(const std::string& a, const std::string& b) const {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
};

// A line as a message shows it: a long one by its beginning only.
std::string shown(const LineReader& line) {
    constexpr std::size_t longest_shown = 60;
    if (line.text().size() <= longest_shown && !line.cut()) return std::string(line.text());
    return std::string(line.text().substr(0, longest_shown)) + "...";
}

int refuse(long line_number, const std::string& what, const LineReader& line) {
    std::cerr << name << ": line " << line_number << ' ' << what << ": '" << shown(line) << "'\n";
    return 1;
}

// Reads the lines on standard input and writes the b-file of their numbers; returns the status.
int write_bfile(int base) {
    const LineSorter sorter(base);
    NarcissisticCheck check(base);
    const std::string of_base = " of base " + std::to_string(base);
    // A number read twice, as from runs that overlap, is one term of the sequence, and is
    // checked once.
    std::set<std::string, ByValue> numbers;
    LineReader line(std::cin, longest_line_read);
    for (long line_number = 1; line.next(); ++line_number) {
        switch (sorter.kind_of(line.text())) {
            case LineKind::skipped:
                break;
            case LineKind::number:
                if (numbers.contains(std::string(line.text()))) break;
                if (!check.is_narcissistic(line.text())) {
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
    if (std::cin.bad()) {
        std::cerr << name << ": cannot read standard input\n";
        return 1;
    }

    long index = 0;
    for (const std::string& number : numbers) {
        std::cout << ++index << ' ' << value_of(number, base).decimal() << '\n';
    }
    if (!std::cout.flush()) {
        std::cerr << name << ": cannot write the b-file to standard output\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Only the standard streams are used, so they may keep their own buffers.
    std::ios::sync_with_stdio(false);
    if (argc < 2) return usage("no base given");
    if (argc > 2) return usage("one argument only, the base; unexpected '" + std::string(argv[2]) + "'");
    const std::string_view argument = argv[1];
    if (argument == "--help") {
        write_usage(std::cout);
        return std::cout.flush() ? 0 : 1;
    }
    if (argument == "--version") {
        std::cout << name << ' ' << narcissistic_version << '\n';
        return std::cout.flush() ? 0 : 1;
    }
    const int base = parse_base(argument);
    if (base == 0) {
        return usage("the base must be a number from " + std::to_string(min_base) + " to " + std::to_string(max_base) +
                     ", not '" + std::string(argument) + "'");
    }
    return write_bfile(base);
}
