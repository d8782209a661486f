#include "tests/search_helpers.hpp"

#include <cstdio>
#include <fstream>

#include "search/search_state.hpp"

std::vector<std::string> recorded_lines;

namespace {

void record_line(const char* line) { recorded_lines.emplace_back(line); }

}  // namespace

void prepare_search(int base, int n) {
    search_state.base = static_cast<std::int16_t>(base);
    search_state.digit_count = static_cast<std::int16_t>(n);
    search_state.counts = {};
    search_state.candidates_checked = 0;
    build_power_table(n, base);
    search_state.write_result = record_line;
    recorded_lines.clear();
}

std::vector<std::string> plain_lines(int base, int n) {
    prepare_search(base, n);
    enumerate_plain(zero_vector, n, base);
    return recorded_lines;
}

std::vector<std::string> by_length_lines(int base, int n) {
    prepare_search(base, n);
    descend_by_length_bounds(zero_vector, n, base);
    return recorded_lines;
}

std::vector<std::string> descend_lines(int base, int n) {
    prepare_search(base, n);
    descend(zero_vector, n, base);
    return recorded_lines;
}

std::map<int, std::set<std::string>> whole_base(int base) {
    std::map<int, std::set<std::string>> found;
    for (int n = 1; n <= max_digit_count; ++n) {
        prepare_search(base, n);
        if (min_count(zero_vector, n, base - 1) > n) break;
        const std::vector<std::string> lines = base > 2 ? descend_lines(base, n) : plain_lines(base, n);
        if (!lines.empty()) found[n] = {lines.begin(), lines.end()};
    }
    return found;
}

std::map<int, std::set<std::string>> known_numbers(int base) {
    char path[256];
    std::snprintf(path, sizeof path, "%s/base-%02d.txt", NARCISSISTIC_TEST_DATA, base);
    std::ifstream file(path);
    std::map<int, std::set<std::string>> known;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line[0] != '#') known[static_cast<int>(line.size())].insert(line);
    }
    return known;
}
