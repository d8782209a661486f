// The dialogue and the digit-count loop of a whole run.
#pragma once

#include <cstdio>

// Asks the four questions on standard output and reads the answers from input into the base
// of search_state and into run_settings. Returns false as soon as an answer is out of range,
// not a number, or missing.
bool ask_settings(std::FILE* input);

// Searches every digit count from first_count to last_count in the base of search_state, writing
// a header line before the numbers of each, and stops at the first digit count that no number
// can reach.
void search_digit_counts();

// Runs the dialogue on standard input, then searches every digit count from the first to the
// last. Returns the process status: 1 when a header or result line could be written neither to
// the output file nor to standard output, otherwise 0, whatever became of the prompts.
int run_search();
