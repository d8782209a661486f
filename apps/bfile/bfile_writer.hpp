// The b-file of the numbers in the lines of the program or of the parallel search tool: "i a(i)"
// on each line, a(i) in decimal, in increasing order from i = 1.
#pragma once

#include <istream>
#include <ostream>
#include <string>

inline constexpr const char* bfile_name = "narcissistic-bfile";

// Reads the lines of in and writes the b-file of their numbers of the base to out. A line that
// is no narcissistic number of the base fails the whole run before anything is written, so that
// a bad input never leaves a b-file that looks whole. Returns an empty string, or what went
// wrong: the line refused, or in or out failing.
std::string write_bfile(int base, std::istream& in, std::ostream& out);
