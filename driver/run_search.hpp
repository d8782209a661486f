// The dialogue and the digit-count loop of a whole run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "output/line_writer.hpp"

// The answers of the dialogue, kept for the whole run.
struct RunSettings {
    std::int16_t base = 0;
    std::int16_t first_count = 0;
    std::int16_t last_count = 0;
    // Used exactly as typed; empty means standard output. Of a name longer than
    // longest_file_name, which names no file, only the start is kept.
    std::string file_name;
};

// Asks the four questions on standard output and reads the answers from input. Returns them, or
// nothing as soon as an answer is out of range, not a number, or missing.
std::optional<RunSettings> ask_settings(std::FILE* input);

// Searches every digit count from first_count to last_count in the base of settings, writing a
// header line before the numbers of each through writer, and stops at the first digit count that
// no number can reach.
void search_digit_counts(const RunSettings& settings, LineWriter& writer);

// Runs the dialogue on standard input, then searches every digit count from the first to the
// last. Returns the process status: 1 when a header or result line could be written neither to
// the output file nor to standard output, otherwise 0, whatever became of the prompts.
int run_search();
