// The status line on a terminal's standard error, and the signals that must not leave it behind.
#include "output/status_line.hpp"

// POSIX calls for the terminal: whether standard error is one, how wide it is, which process
// group has it, and writes and signal masks that are safe in a signal handler.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>

#include "common/io.hpp"
#include "common/line_forms.hpp"

namespace {

// The cursor is left at the start of the line, so that a terminal which rewraps the line onto
// more rows when it narrows (as tmux does) keeps the cursor on the first of them, and erasing to
// the end of the screen takes every row of it; below the line there is nothing but the line.
constexpr char erase_line[] = "\r\033[J";
constexpr auto redraw_every = std::chrono::milliseconds(200);
// How long lines of output and changes of the terminal's size must pause before the line is
// drawn again: long enough for the reader of a pipe to have passed the last line on.
constexpr auto quiet_period = std::chrono::milliseconds(300);
// Taken when the terminal does not tell its width.
constexpr int default_columns = 80;

// The signals whose default action ends the program, other than those of its own faults, and
// those whose default action stops it.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// A signal handler can reach no object, so what the handlers touch is kept here rather than in the
// StatusLine: whether the line is on the screen, and what they note for it.
volatile std::sig_atomic_t shown = 0;
// Set by the signal handlers: the program has gone on after a stop, or the terminal has changed
// its size.
volatile std::sig_atomic_t resumed = 0;
volatile std::sig_atomic_t resized = 0;

// The signal handlers call only async-signal-safe functions.

// Whether the program is in the terminal's foreground: in the background it would write over what
// the shell writes there.
bool in_foreground() { return ::tcgetpgrp(STDERR_FILENO) == ::getpgrp(); }

// Takes the line off the screen. In the background, where a stop that cannot be caught (SIGSTOP)
// may have left it, the cursor's row is the shell's, and it stays as it is.
void take_off() {
    if (shown != 0 && in_foreground()) write_all(STDERR_FILENO, erase_line);
    shown = 0;
}

// The line goes, and the signal ends the program as before.
extern "C" void erase_and_end(int signal) {
    take_off();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The line goes, the program stops in raise until SIGCONT, and the line comes back when it is next
// shown. When the stop is not made (an orphaned process group), it comes back at once.
extern "C" void erase_and_stop(int signal) {
    const int saved_errno = errno;
    take_off();
    std::signal(signal, SIG_DFL);
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal);
    sigprocmask(SIG_UNBLOCK, &own, nullptr);
    std::raise(signal);
    std::signal(signal, erase_and_stop);
    resumed = 1;
    errno = saved_errno;
}

// Also for SIGSTOP, which cannot be caught: its time must not count either.
extern "C" void note_resumed(int) { resumed = 1; }

extern "C" void note_resized(int) { resized = 1; }

// Installs handler for signal unless the program was started with the signal ignored or handled.
void catch_signal(int signal, void (*handler)(int)) {
    const auto previous = std::signal(signal, handler);
    if (previous != SIG_DFL && previous != SIG_ERR) std::signal(signal, previous);
}

int terminal_columns() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return default_columns;
    return size.ws_col;
}

// Returns whether what is written to the descriptor may show on a terminal: it is one, or a pipe
// or socket whose reader may pass it on to one.
bool may_reach_a_terminal(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return false;
    return ::isatty(descriptor) == 1 || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

long seconds_of(std::chrono::steady_clock::duration elapsed) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
}

// Returns how many columns UTF-8 text takes: one for every byte that does not continue a character.
int columns_of(const char* text) {
    int count = 0;
    for (; *text != '\0'; ++text) count += (static_cast<unsigned char>(*text) & 0xC0) != 0x80;
    return count;
}

}  // namespace

StatusLine::StatusLine(int base) : on_(::isatty(STDERR_FILENO) == 1), base_(base) {
    if (!on_) return;
    // Answers typed on the terminal end their rows there; piped ones leave the row of the last
    // prompt open, when the prompts can have reached the terminal.
    on_own_row_ = ::isatty(STDIN_FILENO) == 1 || !may_reach_a_terminal(STDOUT_FILENO);
    run_start_ = Clock::now();
    last_seen_ = run_start_;
    for (const int signal : ending_signals) catch_signal(signal, erase_and_end);
    for (const int signal : stopping_signals) catch_signal(signal, erase_and_stop);
    catch_signal(SIGCONT, note_resumed);
    catch_signal(SIGWINCH, note_resized);
}

StatusLine::~StatusLine() { take_off(); }

void StatusLine::start_count_clock(int digit_count, const Expected& expected) {
    if (!on_) return;
    digit_count_ = digit_count;
    expected_ = expected;
    fraction_ = 0;
    count_start_ = Clock::now();
}

bool StatusLine::due(Clock::time_point now) {
    const bool changed = take_notes(now);
    return now - last_disturbed_ >= quiet_period && (changed || now - last_drawn_ >= redraw_every);
}

void StatusLine::show(double fraction) {
    if (!on_) return;
    fraction_ = fraction;
    const Clock::time_point now = Clock::now();
    if (due(now)) draw(now, search_parts(now));
}

void StatusLine::show_parts(const std::function<std::vector<std::string>(long seconds)>& parts_of) {
    if (!on_) return;
    const Clock::time_point now = Clock::now();
    if (due(now)) draw(now, parts_of(seconds_of(now - run_start_)));
}

void StatusLine::make_way() {
    if (!on_) return;
    take_off();
    // The line of output ends its row.
    on_own_row_ = true;
    last_disturbed_ = Clock::now();
}

// Takes in what the signal handlers noted; returns whether the line must be drawn again now.
// While the terminal changes size the line stays off the screen, since the terminal may rewrap
// it at every step.
bool StatusLine::take_notes(Clock::time_point now) {
    bool changed = false;
    if (resumed != 0) {
        resumed = 0;
        // The clocks skip the time the program stood still.
        run_start_ += now - last_seen_;
        count_start_ += now - last_seen_;
        changed = true;
    }
    if (resized != 0) {
        resized = 0;
        take_off();
        last_disturbed_ = now;
        changed = true;
    }
    last_seen_ = now;
    return changed;
}

std::vector<std::string> StatusLine::search_parts(Clock::time_point now) const {
    char share[64];
    std::snprintf(share, sizeof share, "base %d \xC2\xB7 %d digits \xC2\xB7 %d%%", base_, digit_count_,
                  static_cast<int>(fraction_ * 100));
    const long run_seconds = seconds_of(now - run_start_);
    std::vector<std::string> parts{share, " \xC2\xB7 " + clock_text(run_seconds),
                                   " (this count " + clock_text(seconds_of(now - count_start_)) + ")"};
    // The time left: what the counts to come are expected to take, at the pace of the run so far
    // against what it was expected to take.
    const double done = expected_.before + fraction_ * expected_.count;
    if (run_seconds > 0 && done > 0 && expected_.run > done)
        parts.push_back(" \xC2\xB7 about " +
                        clock_text(std::lround(run_seconds * (expected_.run - done) / done)) + " left");
    return parts;
}

// Draws as many of the line's parts as fit short of the last column, where some terminals wrap
// at once, so that it never takes a second row; takes it off when not even the first part fits.
// The width is read at every draw: the size can change at any moment.
void StatusLine::draw(Clock::time_point now, const std::vector<std::string>& parts) {
    last_drawn_ = now;
    if (!in_foreground()) return;
    const int columns = terminal_columns();
    // A row left open by a prompt is kept: the line starts on the next.
    std::string text = on_own_row_ ? "\r" : "\n\r";
    int used = 0;
    for (const std::string& part : parts) {
        const int more = columns_of(part.c_str());
        if (used + more >= columns) break;
        text += part;
        used += more;
    }
    if (used == 0) {
        take_off();
        return;
    }
    text += "\033[J\r";
    // The stop keys wait while the line is asked about and drawn: a stop between the question and
    // the write, followed by bg, would draw it in the background. Held back, the stop takes the
    // line off again once it is drawn, still in the foreground.
    sigset_t stopping;
    sigset_t before;
    sigemptyset(&stopping);
    for (const int signal : stopping_signals) sigaddset(&stopping, signal);
    sigprocmask(SIG_BLOCK, &stopping, &before);
    if (in_foreground()) {
        on_own_row_ = true;
        shown = 1;
        write_all(STDERR_FILENO, text);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}
