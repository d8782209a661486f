// Writes each output line whole to the file named in the dialogue, or else to the console, and
// the prompts to the console.
#include "output/line_writer.hpp"

// Lines are written through POSIX calls rather than stdio: only they open a FIFO without waiting
// for a reader, tell how much of a line got in, and cut a file back.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <string_view>
#include <utility>

#include "common/descriptor.hpp"
#include "common/io.hpp"
#include "common/line_forms.hpp"

const std::size_t longest_file_name = PATH_MAX - 1;

namespace {

// Ignores a signal for as long as it lives, so that a write which would raise it fails with an
// error instead, and then puts back what was there.
class SignalIgnored {
  public:
    explicit SignalIgnored(int signal) : signal_(signal), previous_(std::signal(signal, SIG_IGN)) {}
    ~SignalIgnored() {
        if (previous_ != SIG_ERR) std::signal(signal_, previous_);
    }
    SignalIgnored(const SignalIgnored&) = delete;
    SignalIgnored& operator=(const SignalIgnored&) = delete;

  private:
    int signal_;
    void (*previous_)(int);
};

// Takes the last `written` bytes, those of a line that did not get in whole, off the file again.
// Several runs may append to one file at once: each write lands at the end as one piece
// (O_APPEND), and the cut is made only while this line's bytes still end the file, so that no
// other run's line goes with them. A part of the line stays only when another run has appended
// after it in that very instant. Pipes and devices cannot be cut; a pipe takes a line of up to
// PIPE_BUF bytes whole or not at all anyway.
void cut_back(const Descriptor& file, std::size_t written) {
    struct stat status {};
    const off_t end = ::lseek(file.get(), 0, SEEK_CUR);
    if (end < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != end)
        return;
    // When the cut fails as well, nothing more can be done about the file.
    [[maybe_unused]] const int cut = ::ftruncate(file.get(), end - static_cast<off_t>(written));
}

// Appends line to the file of that name; returns whether all of it got in and the file was
// closed cleanly. When not, none of it stays, as far as cut_back can see to that.
bool append_to_file(const std::string& name, const std::string& line) {
    // A name with a NUL in it would open the file of a shorter name.
    if (name.size() > longest_file_name || name.find('\0') != std::string::npos) return false;
    // A FIFO whose reader has gone, or a file grown to the size limit, makes the write fail rather
    // than end the run. Standard output keeps SIGPIPE, so a run whose own reader goes still ends
    // as a filter's does.
    const SignalIgnored no_broken_pipe(SIGPIPE);
    const SignalIgnored no_size_limit(SIGXFSZ);
    Descriptor file = open_for_appending(name);
    if (!file.is_open()) return false;
    // A second descriptor of the open file lets the line be cut off again after a failed close.
    const Descriptor spare = file.duplicate();
    const std::size_t written = spare.is_open() ? file.write_all(line) : 0;
    const bool closed = file.close();
    const bool whole = spare.is_open() && written == line.size() && closed;
    if (!whole && written > 0) cut_back(spare, written);
    return whole;
}

// Writes text to standard output; returns whether all of it got out. Written straight to the
// descriptor, so that nothing of a failed line stays in a buffer to go out with the next.
bool write_to_standard_output(std::string_view text) {
    const SignalIgnored no_size_limit(SIGXFSZ);
    return write_all(STDOUT_FILENO, text) == text.size();
}

}  // namespace

LineWriter::LineWriter(std::string file_name, std::function<void()> before_console_output)
    : file_name_(std::move(file_name)), before_console_output_(std::move(before_console_output)) {
    // Long enough for any line, so that no later line allocates.
    header_.reserve(128);
    line_.reserve(128);
}

void LineWriter::write_header(int digit_count) {
    header_ = header_line(digit_count);
    header_ += '\n';
    console_has_header_ = false;
    to_console_ = file_name_.empty() || !append_to_file(file_name_, header_);
    if (to_console_) console_has_header_ = write_to_console(header_);
}

// Once a number of a digit count has gone to the console, a later, shorter one might fit the file
// again; it goes to the console too, so that the file never has a number whose header it lacks.
void LineWriter::write_result(const char* digits) {
    line_.assign(digits);
    line_ += '\n';
    if (!to_console_ && append_to_file(file_name_, line_)) return;
    to_console_ = true;
    if (!console_has_header_) console_has_header_ = write_to_console(header_);
    write_to_console(line_);
}

bool LineWriter::write_to_console(const std::string& line) {
    if (before_console_output_) before_console_output_();
    const bool written = write_to_standard_output(line);
    if (!written) lost_ = true;
    return written;
}

void write_prompt(const char* text) {
    const SignalIgnored no_broken_pipe(SIGPIPE);
    write_to_standard_output(text);
}
