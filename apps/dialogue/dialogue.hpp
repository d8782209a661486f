// The console dialogue: the four questions and the answers that settle a run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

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
