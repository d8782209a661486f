// A write_line for the search tests that records every line instead of writing it.
#pragma once

#include <string>
#include <vector>

// Every line passed to write_line since the last clear_lines.
extern std::vector<std::string> recorded_lines;

void clear_lines();
