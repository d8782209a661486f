#include "apps/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/version.hpp"

namespace {

// getopt_long's codes of the two options every program takes, outside any character's.
constexpr int help_option = 'h';
constexpr int version_option = 256;

// Writes text to stream and ends the run with status, or with 1 when the text could not be
// written.
[[noreturn]] void finish_with(std::FILE* stream, const std::string& text, int status) {
    const bool written = std::fputs(text.c_str(), stream) != EOF && std::fflush(stream) == 0;
    std::exit(written ? status : 1);
}

// The option that getopt_long has just turned down, as typed: a short one by its character, a long
// one whole.
std::string turned_down(char** argv) {
    return optopt != 0 ? std::string{'-', static_cast<char>(optopt)} : std::string(argv[optind - 1]);
}

}  // namespace

CommandLine::CommandLine(std::string name, std::string usage)
    : name_(std::move(name)), usage_(std::move(usage)) {}

std::vector<const char*> CommandLine::read(
    int argc, char** argv, const std::string& short_options, std::vector<option> long_options,
    const std::function<void(int option, const char* value)>& take) const {
    long_options.push_back({"help", no_argument, nullptr, help_option});
    long_options.push_back({"version", no_argument, nullptr, version_option});
    long_options.push_back({nullptr, 0, nullptr, 0});
    // '+': the options end at the first operand, which may then start with '-'; ':': a missing
    // value is told apart from an unknown option.
    const std::string options = "+:" + short_options;
    opterr = 0;
    int asked = 0;
    for (int code; (code = getopt_long(argc, argv, options.c_str(), long_options.data(), nullptr)) != -1;) {
        if (code == '?') refuse("unknown option '" + turned_down(argv) + "'");
        if (code == ':') refuse(std::string{'-', static_cast<char>(optopt)} + " wants a value");
        if (code == help_option || code == version_option) {
            asked = code;
        } else {
            take(code, optarg);
        }
    }
    std::vector<const char*> operands(argv + optind, argv + argc);
    if (asked != 0 && !operands.empty()) refuse("unexpected '" + std::string(operands.front()) + "'");
    if (asked == help_option) finish_with(stdout, "usage: " + usage_, 0);
    if (asked == version_option) finish_with(stdout, name_ + " " + narcissistic_version + "\n", 0);
    return operands;
}

int CommandLine::decimal(const char* what, const char* text, int lowest, int highest,
                         const char* lowest_name) const {
    long value = 0;
    bool digits_only = *text != '\0';
    for (const char* c = text; *c != '\0' && digits_only; ++c) {
        digits_only = *c >= '0' && *c <= '9';
        // Capped just past the highest value, so that a long number cannot overflow.
        if (digits_only && value <= highest) value = value * 10 + (*c - '0');
    }
    if (!digits_only || value < lowest || value > highest) {
        const std::string from = lowest_name ? std::string(lowest_name) + " (" + std::to_string(lowest) + ")"
                                             : std::to_string(lowest);
        refuse(std::string(what) + " must be a decimal number from " + from + " to " +
               std::to_string(highest) + ", not '" + text + "'");
    }
    return static_cast<int>(value);
}

void CommandLine::refuse(const std::string& problem) const {
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), problem.c_str());
    finish_with(stderr, "usage: " + usage_, 2);
}

void CommandLine::refuse_operands(const std::vector<const char*>& operands, const std::string& wanted) const {
    for (const char* operand : operands)
        if (operand[0] == '-' && operand[1] != '\0')
            refuse("'" + std::string(operand) + "' comes after the operands: options go before them");
    refuse("wants " + wanted + ", not " + std::to_string(operands.size()) + " arguments");
}
