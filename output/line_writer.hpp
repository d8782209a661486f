// Where output lines go: standard output, or the end of the file named in the dialogue.
#pragma once

#include <cstddef>
#include <string>

// The longest name by which the system can open a file.
extern const std::size_t longest_file_name;

// Makes write_line append to the file of that name from now on, used exactly as given; an empty
// name means standard output, as before the first call.
void set_output_file(std::string file_name);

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
