// A whole run: the dialogue's answers wired to the search, the line writer and the status line,
// and the loop over the digit counts.
#include "driver/run_search.hpp"

#include <memory>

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

void report_progress(void* context, int level) {
    const auto& search = *static_cast<const CountSearch*>(context);
    show_status(searched_fraction(search.gauge, search.walk, level));
}

}  // namespace

void search_digit_counts(const RunSettings& settings, LineWriter& writer, bool show_progress) {
    // About a megabyte of tables: too much for the stack.
    const auto search = std::make_unique<CountSearch>();
    search->walk.results = {write_result_to, &writer};
    if (show_progress) search->walk.progress = {report_progress, search.get()};
    const int base = settings.base;
    for (int n = settings.first_count; n <= settings.last_count && begin_digit_count(search->tables, base, n); ++n) {
        search->walk.begin_digit_count();
        status_begin_digit_count(n);
        writer.write_header(n);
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
    const std::optional<RunSettings> settings = ask_settings(stdin);
    if (!settings) return 0;
    LineWriter writer(settings->file_name);
    search_digit_counts(*settings, writer, start_status_line(settings->base));
    stop_status_line();
    return writer.line_lost() ? 1 : 0;
}
