// A whole run: the dialogue's answers wired to the search, the line writer and the status line,
// and the loop over the digit counts.
#include "apps/dialogue/run_search.hpp"

#include <algorithm>
#include <memory>

#include "common/last_digit_count.hpp"
#include "search/cost/cost_model.hpp"
#include "search/split/progress.hpp"
#include "search/strategies.hpp"

namespace {

// The tables, the walk and the gauge of progress of the digit count being searched, one of each
// for the whole run.
struct CountSearch {
    // Provided, as DigitCountTables' own is: a value-initialised CountSearch would otherwise zero
    // every byte of the tables first.
    CountSearch() {}

    DigitCountTables tables;
    SearchWalk walk;
    ProgressGauge gauge;
    // The status line the progress hook reports to, or null when none is drawn.
    StatusLine* status = nullptr;
};

// Shows on the status line, which is on, how far the search has come.
void report_progress(const CountSearch& search, int level) {
    search.status->show(searched_fraction(search.gauge, search.walk, level));
}

}  // namespace

void search_digit_counts(const RunSettings& settings, LineWriter& writer, StatusLine* status) {
    // Tables sized for the widest count: too much for the stack.
    const auto search = std::make_unique<CountSearch>();
    search->walk.results = [&writer](const char* digits) { writer.write_result(digits); };
    search->status = status;
    if (status) search->walk.progress = [&search = *search](int level) { report_progress(search, level); };
    const int base = settings.base;
    // Past the base's last count no number can be narcissistic: the search stops there.
    const int last = std::min<int>(settings.last_count, last_digit_count(base));
    StatusLine::Expected expected;
    for (int n = settings.first_count; status && n <= last; ++n)
        expected.run += expected_count_seconds(base, n);
    for (int n = settings.first_count; n <= last; ++n) {
        build_tables(search->tables, base, n);
        search->walk.reset();
        if (status) {
            expected.before += expected.count;
            expected.count = expected_count_seconds(base, n);
            status->start_count_clock(n, expected);
        }
        writer.write_header(n);
        if (status) {
            status->show(0);
            search->gauge = prepare_gauge(search->tables);
            search_gauged(search->tables, search->walk, search->gauge);
            status->show_count_done();
        } else {
            search_digit_count(search->tables, search->walk);
        }
    }
}

int run_search() {
    const std::optional<RunSettings> settings = ask_settings(stdin);
    if (!settings) return 0;
    StatusLine status(settings->base);
    // Results and the status line may share the terminal, even when standard output reaches it
    // through a pipe, so the status line makes way for every line that goes there.
    LineWriter writer(settings->file_name, [&status] { status.make_way(); });
    search_digit_counts(*settings, writer, status.on() ? &status : nullptr);
    return writer.line_lost() ? 1 : 0;
}
