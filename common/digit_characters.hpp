// The characters in which numbers are written: the digit values 0 to 35 as '0' to '9', then 'A'
// to 'Z'.
#pragma once

// Returns the character of digit value v (0 to 35).
constexpr char digit_char(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + (v - 10)); }

// Returns the value of a digit character, or -1 for any other character, lower-case letters
// included.
constexpr int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}
