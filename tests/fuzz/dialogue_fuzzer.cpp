// libFuzzer entry: arbitrary bytes as the answers of the dialogue. Accepted settings must lie in
// their ranges, and a search of the first one or two digit counts then runs on them (to standard
// output, whatever name was given, so that the fuzzer creates no files). The sanitizers catch
// anything read or written outside a field.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "driver/run_search.hpp"
#include "output/line_writer.hpp"
#include "search/search_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* input = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (input == nullptr) std::abort();
    search_state = SearchState{};
    run_settings = RunSettings{};
    const bool accepted = ask_settings(input);
    std::fclose(input);
    if (!accepted) return 0;

    const int base = search_state.base;
    const int first = run_settings.first_count;
    const int last = run_settings.last_count;
    if (base < 2 || base > max_base || first < 1 || last < first || last > max_digit_count) std::abort();

    run_settings.file_name.clear();
    if (first <= 4) {
        run_settings.last_count = static_cast<std::int16_t>(std::min(last, first + 1));
        search_digit_counts();
    }
    return 0;
}
