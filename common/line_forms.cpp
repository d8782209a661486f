/*
 * Formats header lines and clock times in small stack buffers and returns each as a string.
 */
#include "common/line_forms.hpp"

#include <cstdio>

std::string header_line(int digit_count) {
    char count[16];
    std::snprintf(count, sizeof count, header_count_form, digit_count);
    return std::string(header_label) + count;
}

std::string clock_text(long seconds) {
    char text[32];
    if (seconds >= 3600) {
        // 3725 seconds give "1:02:05": minutes wrap at 60, hours do not wrap.
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    }
    return text;
}
