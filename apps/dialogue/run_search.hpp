// A whole run: the dialogue, then the loop over the digit counts it asks for.
#pragma once

#include "apps/dialogue/dialogue.hpp"
#include "output/line_writer.hpp"
#include "output/status_line.hpp"

// Searches every digit count from first_count to last_count in the base of settings, writing a
// header line before the numbers of each through writer, and stops at the first digit count that
// no number can reach. A status line, when given, is told how far each count has come; null means
// none is drawn.
void search_digit_counts(const RunSettings& settings, LineWriter& writer, StatusLine* status);

// Runs the dialogue on standard input, then searches every digit count from the first to the
// last. Returns the process status: 1 when a header or result line could be written neither to
// the output file nor to standard output, otherwise 0, whatever became of the prompts.
int run_search();
