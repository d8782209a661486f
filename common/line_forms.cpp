#include "common/line_forms.hpp"

#include <cstdio>

std::string header_line(int digit_count) {
    char count[16];
    std::snprintf(count, sizeof count, header_count_form, digit_count);
    return std::string(header_label) + count;
}
