// A whole run: the dialogue's answers wired to the search, the line writer and the status line,
// and the loop over the digit counts.
#include "driver/run_search.hpp"

#include <array>
#include <cstdio>
#include <memory>

#include "output/line_writer.hpp"
#include "output/status_line.hpp"
#include "search/progress.hpp"
#include "search/strategies.hpp"

namespace {

// The tables, the walk and the gauge of progress of the digit count being searched, one of each
// for the whole run.
struct CountSearch {
    DigitCountTables tables;
    SearchState walk;
    ProgressGauge gauge;
};

void write_result(void*, const char* line) { write_line(line); }

void report_progress(void* context, int level) {
    const auto& search = *static_cast<const CountSearch*>(context);
    show_status(searched_fraction(search.gauge, search.walk, level));
}

}  // namespace

void search_digit_counts(const RunSettings& settings, bool show_progress) {
    // About a megabyte of tables: too much for the stack.
    const auto search = std::make_unique<CountSearch>();
    search->walk.results = {write_result, nullptr};
    if (show_progress) search->walk.progress = {report_progress, search.get()};
    const int base = settings.base;
    for (int n = settings.first_count; n <= settings.last_count && begin_digit_count(search->tables, base, n);
         ++n) {
        search->walk.begin_digit_count();
        status_begin_digit_count(n);
        std::array<char, 32> header{};
        std::snprintf(header.data(), header.size(), "number of digits : %2d", n);
        write_line(header.data());
        // Drawn only now, after a line end: piped answers leave the prompts on an open line.
        show_status(0);
        if (show_progress) {
            search->gauge = prepare_gauge(search->tables);
            search_gauged(search->tables, search->walk, search->gauge);
        } else {
            search_digit_count(search->tables, search->walk);
        }
        status_end_digit_count();
    }
}

int run_search() {
    if (const std::optional<RunSettings> settings = ask_settings(stdin)) {
        set_output_file(settings->file_name);
        search_digit_counts(*settings, start_status_line(settings->base));
        stop_status_line();
    }
    return line_lost() ? 1 : 0;
}
