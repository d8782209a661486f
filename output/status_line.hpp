// A status line on standard error that shows how far a long search has come, drawn only when
// standard error is a terminal and the program is in its foreground, redrawn in place a few times
// a second while nothing else writes there, never wider than one row of the terminal.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The status line of one run, owned by the run. Only one may be on at a time: the signal handlers
// that take it off the screen are the program's.
class StatusLine {
  public:
    // Turns the line on when standard error is a terminal, and makes every signal that stops or
    // ends the program take it off the screen first (but those it was started with ignored); it
    // comes back once the program goes on. The line of a search of base, or with base 0 one of
    // parts that its owner gives (show_parts).
    explicit StatusLine(int base = 0);
    // Takes the line off the screen for good.
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // Returns whether the line is on: standard error was a terminal when the run started.
    bool on() const { return on_; }

    // The CPU seconds that a search is expected to take: of the counts before the current one, of
    // that one, and of the whole run, by which the line tells the time left.
    struct Expected {
        double before = 0;
        double count = 0;
        double run = 0;
    };

    // Starts the clock of a new digit count; the line shows it from the next show on.
    void start_count_clock(int digit_count, const Expected& expected);

    // Like show, for a digit count searched to its end.
    void show_count_done() { show(1); }

    // Redraws the line with the share of the current digit count searched, unless it was drawn
    // less than a fifth of a second ago and neither a stop nor a change of the terminal's size
    // came since. It stays off the screen while lines of output or changes of size keep coming,
    // until they have paused for a few tenths of a second, and while the program is not in the
    // terminal's foreground.
    void show(double fraction);

    // Like show, for a line of the parts that parts_of gives for the seconds the run has gone, less
    // the time it stood still: as many of them as fit, from the first; parts_of is asked only
    // when the line is drawn.
    void show_parts(const std::function<std::vector<std::string>(long seconds)>& parts_of);

    // Takes the line off the screen before a line goes to standard output, which may reach the
    // same terminal through a pipe, and keeps it off until output has paused, so that the reader
    // of the pipe gets the row first.
    void make_way();

  private:
    using Clock = std::chrono::steady_clock;

    bool take_notes(Clock::time_point now);
    // Whether the line is to be drawn now.
    bool due(Clock::time_point now);
    // The dialogue's parts: the base, the digit count and its share searched, then the clocks.
    std::vector<std::string> search_parts(Clock::time_point now) const;
    void draw(Clock::time_point now, const std::vector<std::string>& parts);

    bool on_;
    int base_;
    int digit_count_ = 0;
    double fraction_ = 0;
    Expected expected_;
    // Whether the row the cursor is on holds nothing but, perhaps, the line itself; false while
    // the last prompt may stand open on it.
    bool on_own_row_ = true;
    Clock::time_point run_start_;
    Clock::time_point count_start_;
    Clock::time_point last_drawn_;
    // The last line of output or change of size: the line is not drawn until a quiet period after
    // it.
    Clock::time_point last_disturbed_;
    // When the program was last seen going; it has stood still since then when it comes back from
    // a stop.
    Clock::time_point last_seen_;
};
