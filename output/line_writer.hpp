// Where output lines go: standard output, or the end of the file named in the dialogue.
#pragma once

#include <cstdint>
#include <string>

struct RunSettings {
    std::int16_t first_count = 0;
    std::int16_t last_count = 0;
    // Used exactly as typed, whatever its length; empty means standard output.
    std::string file_name;
};

// The answers of the dialogue other than the base, kept for the whole run.
extern RunSettings run_settings;

// Appends text and a newline to the output file, opening and closing it for this one line, so
// that a broken-off run keeps every line written. When there is no file name, or the file cannot
// be opened, written or closed, the line goes to standard output instead, which is flushed.
void write_line(const char* text);

// Writes text to standard output and flushes it.
void write_to_console(const char* text);

// Returns whether anything written to standard output so far has been lost.
bool console_failed();
