/*
 * Keeps each written line in memory, in call order, until clear_lines.
 */
#include "tests/recording_line_writer.hpp"

#include "output/line_writer.hpp"

std::vector<std::string> recorded_lines;

void clear_lines() { recorded_lines.clear(); }

void write_line(const char* text) { recorded_lines.emplace_back(text); }
