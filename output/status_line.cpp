#include "output/status_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char erase_line[] = "\r\033[K";
constexpr auto redraw_every = std::chrono::milliseconds(200);

bool enabled = false;
// Whether the line is on the screen; read by the signal handler.
volatile std::sig_atomic_t shown = 0;
// Whether it was taken off only to let a line of output by.
bool stepped_aside = false;
int status_base = 0;
int status_digit_count = 0;
double status_fraction = 0;
Clock::time_point run_start;
Clock::time_point count_start;
Clock::time_point last_drawn;
void write_all(const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, bytes, size);
        if (written <= 0) return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Writes only async-signal-safe calls: the line goes, and the signal ends the program as before.
extern "C" void erase_and_end(int signal) {
    if (shown != 0) write_all(erase_line, sizeof erase_line - 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Writes a duration as m:ss, or h:mm:ss from an hour on.
void format_duration(char (&out)[24], Clock::duration elapsed) {
    const long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    if (seconds >= 3600) {
        std::snprintf(out, sizeof out, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    } else {
        std::snprintf(out, sizeof out, "%ld:%02ld", seconds / 60, seconds % 60);
    }
}

void draw() {
    const Clock::time_point now = Clock::now();
    char run_time[24];
    char count_time[24];
    format_duration(run_time, now - run_start);
    format_duration(count_time, now - count_start);
    char text[128];
    const int length = std::snprintf(
        text, sizeof text, "\rbase %d \xC2\xB7 %d digits \xC2\xB7 %d%% \xC2\xB7 %s (this count %s)\033[K",
        status_base, status_digit_count, static_cast<int>(status_fraction * 100), run_time, count_time);
    shown = 1;
    write_all(text, std::min(static_cast<std::size_t>(length), sizeof text - 1));
    last_drawn = now;
}

}  // namespace

bool start_status_line(int base) {
    enabled = ::isatty(STDERR_FILENO) == 1;
    if (!enabled) return false;
    status_base = base;
    run_start = Clock::now();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (std::signal(signal, erase_and_end) == SIG_IGN) std::signal(signal, SIG_IGN);
    }
    return true;
}

void status_begin_digit_count(int digit_count) {
    if (!enabled) return;
    status_digit_count = digit_count;
    status_fraction = 0;
    count_start = Clock::now();
}

void show_status(double fraction) {
    if (!enabled) return;
    status_fraction = fraction;
    if (Clock::now() - last_drawn >= redraw_every) draw();
}

void status_end_digit_count() { show_status(1); }

void hide_status_line() {
    if (shown == 0) return;
    shown = 0;
    stepped_aside = true;
    write_all(erase_line, sizeof erase_line - 1);
}

void redraw_status_line() {
    if (!stepped_aside) return;
    stepped_aside = false;
    draw();
}

void stop_status_line() {
    hide_status_line();
    stepped_aside = false;
    enabled = false;
}
