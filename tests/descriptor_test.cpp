// The descriptor that owns itself: closed by its destructor, moved but never copied, close-on-exec;
// and its reads and writes broken off by a real signal, caught without SA_RESTART while the call
// blocks on a pipe, which fails the call with EINTR before any byte has moved and ends it early
// after some have: the descriptor goes on to the last byte either way.
#include "common/descriptor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace {

std::atomic<int> signals_caught{0};

void count_signal(int) { signals_caught.fetch_add(1); }

// Catches SIGUSR1 without SA_RESTART while it lives, so that the signal breaks a blocking system
// call off rather than restarting it.
class InterruptingSignal {
  public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = count_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        installed_ = ::sigaction(SIGUSR1, &action, &previous_) == 0;
    }
    ~InterruptingSignal() {
        if (installed_) ::sigaction(SIGUSR1, &previous_, nullptr);
    }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

    bool installed() const { return installed_; }

  private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

// A thread that runs one call on a descriptor, and can be interrupted while that call blocks.
class BlockedCall {
  public:
    template <typename Call>
    explicit BlockedCall(Call call)
        : thread_([this, call = std::move(call)]() mutable {
              kernel_id_.store(static_cast<pid_t>(::syscall(SYS_gettid)));
              call();
              ended_.store(true);
          }) {}
    ~BlockedCall() { join(); }
    BlockedCall(const BlockedCall&) = delete;
    BlockedCall& operator=(const BlockedCall&) = delete;

    // Waits until the thread blocks in the system call of that number, then sends it the signal
    // and waits until it has caught it. Returns whether it did, within a generous time; false at
    // once when the call has ended already.
    bool interrupt_in(long system_call) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!blocked_in(system_call))
            if (ended_.load() || !wait_until(deadline)) return false;
        const int caught = signals_caught.load();
        if (::pthread_kill(thread_.native_handle(), SIGUSR1) != 0) return false;
        while (signals_caught.load() == caught)
            if (!wait_until(deadline)) return false;
        return true;
    }

    void join() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    // The kernel tells, for a thread that waits in a system call, the call's number first.
    bool blocked_in(long system_call) const {
        const pid_t id = kernel_id_.load();
        if (id == 0) return false;
        std::ifstream file("/proc/self/task/" + std::to_string(id) + "/syscall");
        long number = -1;
        return file >> number && number == system_call;
    }
    static bool wait_until(std::chrono::steady_clock::time_point deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::chrono::steady_clock::now() < deadline;
    }

    std::atomic<pid_t> kernel_id_{0};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

// Makes a pipe, its two ends owned by reader and writer.
void make_pipe(Descriptor& reader, Descriptor& writer) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    reader = Descriptor(ends[0]);
    writer = Descriptor(ends[1]);
}

bool closes_on_exec(const Descriptor& file) { return (::fcntl(file.get(), F_GETFD) & FD_CLOEXEC) != 0; }

TEST(Descriptor, OwnsItsFileAloneAndClosesIt) {
    int number = -1;
    {
        Descriptor file = Descriptor::open("/dev/null", O_RDONLY);
        ASSERT_TRUE(file.is_open());
        number = file.get();
        EXPECT_TRUE(closes_on_exec(file)) << "so that no program started meanwhile inherits it";
        const Descriptor second = file.duplicate();
        EXPECT_NE(second.get(), number);
        EXPECT_TRUE(closes_on_exec(second));

        Descriptor moved = std::move(file);
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(moved.get(), number);
        Descriptor assigned;
        assigned = std::move(moved);
        EXPECT_FALSE(moved.is_open());
        EXPECT_EQ(assigned.get(), number);
        EXPECT_NE(::fcntl(number, F_GETFD), -1) << "open while its owner lives";
    }
    EXPECT_EQ(::fcntl(number, F_GETFD), -1) << "closed with its owner";
    EXPECT_EQ(errno, EBADF);

    const Descriptor missing = Descriptor::open("/nonexistent/file", O_RDONLY);
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(errno, ENOENT);
}

TEST(Descriptor, ReadsOnWhenASignalBreaksItsReadOff) {
    const InterruptingSignal interrupting;
    ASSERT_TRUE(interrupting.installed());
    Descriptor reader, writer;
    make_pipe(reader, writer);
    std::string got(10, '\0');
    std::size_t count = 0;
    BlockedCall reading([&] { count = reader.read_all(got.data(), got.size()); });
    // Before any byte has come (EINTR), and between the two halves of the bytes.
    EXPECT_TRUE(reading.interrupt_in(SYS_read));
    EXPECT_TRUE(reading.interrupt_in(SYS_read));
    ASSERT_EQ(writer.write_all("hello"), 5u);
    EXPECT_TRUE(reading.interrupt_in(SYS_read));
    ASSERT_EQ(writer.write_all("world"), 5u);
    reading.join();
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(got, "helloworld");
}

TEST(Descriptor, WritesOnWhenASignalBreaksItsWriteOff) {
    const InterruptingSignal interrupting;
    ASSERT_TRUE(interrupting.installed());
    Descriptor reader, writer;
    make_pipe(reader, writer);
    // Far more than the pipe holds, so that the write blocks with part of it in the pipe.
    std::string bytes(std::size_t{1} << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23 + i / 4096 % 3);
    std::size_t written = 0;
    BlockedCall writing([&, writer = std::move(writer)]() mutable {
        written = writer.write_all(bytes);
        writer.close();
    });
    // The first signal ends a write that has filled the pipe early, with a partial count; the
    // second, with the pipe still full, fails the next one with EINTR.
    EXPECT_TRUE(writing.interrupt_in(SYS_write));
    EXPECT_TRUE(writing.interrupt_in(SYS_write));
    char some[10000];
    ASSERT_EQ(reader.read_all(some, sizeof some), sizeof some);
    EXPECT_TRUE(writing.interrupt_in(SYS_write));
    std::string rest(bytes.size(), '\0');
    const std::size_t got = reader.read_all(rest.data(), rest.size());
    writing.join();
    EXPECT_EQ(written, bytes.size());
    ASSERT_EQ(got, bytes.size() - sizeof some);
    EXPECT_TRUE(std::string(some, sizeof some) + rest.substr(0, got) == bytes) << "every byte once, in order";
}

}  // namespace
