// Runs pieces of the search on a chosen base and digit count and records the lines they write.
#include "tests/search_helpers.hpp"

#include <cstdio>
#include <fstream>
#include <memory>

#include "common/last_digit_count.hpp"
#include "search/strategies.hpp"

// Readies one shared set of tables and one shared walk, runs a chosen search on them and gathers
// the lines its sink receives. Each search must follow prepare_search, which rebuilds the tables
// and empties the record. The runners return copies, so a later search leaves earlier results
// intact.
std::vector<std::string> recorded_lines;

DigitCountTables& test_tables() {
    static const auto tables = std::make_unique<DigitCountTables>();
    return *tables;
}

SearchWalk& test_walk() {
    static SearchWalk walk;
    return walk;
}

ResultSink recorder(std::vector<std::string>& lines) {
    // Holds a reference, so the vector must outlive the sink.
    return [&lines](const char* line) { lines.emplace_back(line); };
}

bool prepare_search(int base, int n) {
    SearchWalk& walk = test_walk();
    // Replacing the walk also discards its sink, so results is set afterwards.
    walk = SearchWalk{};
    walk.results = recorder(recorded_lines);
    recorded_lines.clear();
    build_tables(test_tables(), base, n);
    return n <= last_digit_count(base);
}

std::vector<std::string> plain_lines(int base, int n) {
    prepare_search(base, n);
    enumerate_plain(test_tables(), test_walk(), zero_vector, n, base);
    return recorded_lines;
}

std::vector<std::string> by_length_lines(int base, int n) {
    prepare_search(base, n);
    descend_by_length_bounds(test_tables(), test_walk(), zero_vector, n, base);
    return recorded_lines;
}

std::vector<std::string> descend_lines(int base, int n) {
    prepare_search(base, n);
    descend(test_tables(), test_walk(), zero_vector, n, base);
    return recorded_lines;
}

std::map<int, std::set<std::string>> whole_base(int base) {
    std::map<int, std::set<std::string>> found;
    // The condition itself readies each n before the body searches it, and ends the loop at the
    // first n above last_digit_count.
    for (int n = 1; n <= max_digit_count && prepare_search(base, n); ++n) {
        search_digit_count(test_tables(), test_walk());
        // Counts without numbers get no key, as in known_numbers, so the two maps can be compared
        // directly.
        if (!recorded_lines.empty()) found[n] = {recorded_lines.begin(), recorded_lines.end()};
    }
    return found;
}

std::map<int, std::set<std::string>> known_numbers(int base) {
    char path[256];
    // Base 7 reads base-07.txt.
    std::snprintf(path, sizeof path, "%s/base-%02d.txt", NARCISSISTIC_TEST_DATA, base);
    std::ifstream file(path);
    std::map<int, std::set<std::string>> known;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line[0] != '#') known[static_cast<int>(line.size())].insert(line);
    }
    return known;
}
