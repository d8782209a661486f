#include "output/line_writer.hpp"

#include <cstdio>

#include "output/status_line.hpp"

RunSettings run_settings;

namespace {

// Returns whether the line reached the file and the file was closed cleanly.
bool append_to_file(const std::string& name, const char* text) {
    // A name with a NUL in it would open the file of a shorter name.
    if (name.find('\0') != std::string::npos) return false;
    std::FILE* file = std::fopen(name.c_str(), "a");
    if (file == nullptr) return false;
    const bool written = std::fputs(text, file) >= 0 && std::fputc('\n', file) != EOF;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace

void write_to_console(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Results and the status line may share the terminal, so the status line steps aside.
void write_line(const char* text) {
    if (!run_settings.file_name.empty() && append_to_file(run_settings.file_name, text)) return;
    hide_status_line();
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    redraw_status_line();
}

bool console_failed() { return std::ferror(stdout) != 0; }
