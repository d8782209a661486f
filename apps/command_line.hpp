// The arguments of the companion programs, read one way for all of them: options by getopt_long up
// to the first operand, then the operands, and decimal numbers in a range. A bad argument is named
// on standard error, after the program's name and before its usage, and the run ends with status 2.
// And the one form in which they tell anything on standard error, "program: message".
#pragma once

#include <getopt.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Writes "program: message" and a line end to standard error.
void write_message(std::string_view program, std::string_view message);

class CommandLine {
  public:
    // name: the program's name in its messages; usage: its usage text, whole lines.
    CommandLine(std::string name, std::string usage);

    // Reads the options of argv before its first operand: short_options in getopt's form,
    // long_options as getopt_long takes them but without the closing entry. Every program also takes
    // --help, which prints the usage (as does -h, where short_options has it), and --version, which
    // prints the version; either ends the run with status 0, and with status 2 when operands follow.
    // Hands every other option to take, with its value or null; refuses an unknown option or a
    // missing value. Returns the operands.
    std::vector<const char*> read(int argc, char** argv, const std::string& short_options,
                                  std::vector<option> long_options,
                                  const std::function<void(int option, const char* value)>& take) const;

    // Returns text as a decimal number from lowest to highest, digits only, leading zeros read as
    // decimal ones; refuses it otherwise, naming it as `what`, and lowest as lowest_name when
    // lowest is another argument's value.
    int decimal(const char* what, const char* text, int lowest, int highest,
                const char* lowest_name = nullptr) const;

    // Names the problem and ends the run with the usage and status 2.
    [[noreturn]] void refuse(const std::string& problem) const;

    // Refuses operands that are not those wanted ("BASE FIRST LAST", say): names an option given
    // after them, since options go first, or else how many there are.
    [[noreturn]] void refuse_operands(const std::vector<const char*>& operands,
                                      const std::string& wanted) const;

    const std::string& name() const { return name_; }

  private:
    std::string name_;
    std::string usage_;
};
