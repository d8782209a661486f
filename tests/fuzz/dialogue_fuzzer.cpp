// libFuzzer entry: arbitrary bytes as the answers of the dialogue. Accepted settings must lie in
// their ranges, and a search of the first one or two digit counts then runs on them (to standard
// output, whatever name was given, through a line writer without a file name, so that the fuzzer
// creates no files). The sanitizers catch anything read or written outside a field.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "apps/dialogue/run_search.hpp"
#include "search/digits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* input = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (input == nullptr) std::abort();
    const std::optional<RunSettings> settings = ask_settings(input);
    std::fclose(input);
    if (!settings) return 0;

    const int base = settings->base;
    const int first = settings->first_count;
    const int last = settings->last_count;
    if (base < 2 || base > max_base || first < 1 || last < first || last > max_asked_digit_count)
        std::abort();

    if (first <= 4) {
        RunSettings searched = *settings;
        searched.last_count = static_cast<std::int16_t>(std::min(last, first + 1));
        LineWriter console("", {});
        search_digit_counts(searched, console, nullptr);
    }
    return 0;
}
