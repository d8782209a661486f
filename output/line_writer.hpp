// Where output lines go: standard output, or the end of the file named in the dialogue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct RunSettings {
    std::int16_t first_count = 0;
    std::int16_t last_count = 0;
    // Used exactly as typed; empty means standard output. Of a name longer than
    // longest_file_name, which names no file, only the start is kept.
    std::string file_name;
};

// The answers of the dialogue other than the base, kept for the whole run.
extern RunSettings run_settings;

// The longest name by which the system can open a file.
extern const std::size_t longest_file_name;

// Appends text and a newline to the output file, opening and closing it for this one line, so
// that a broken-off run keeps every line written. The line reaches the file whole or not at all:
// when it cannot be opened, written whole or closed, the line goes to standard output instead,
// which is flushed, and so it does when there is no file name.
void write_line(const char* text);

// Writes text to standard output and flushes it.
void write_to_console(const char* text);

// Returns whether a line passed to write_line so far could be written neither to the output file
// nor to standard output.
bool line_lost();
