// The work directory as the run's library owns it: made, taken up or refused; files replaced
// whole and never through a link; shards read back from the jobs' output; where a run stands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/io.hpp"
#include "common/seal.hpp"
#include "run/collect.hpp"
#include "run/init.hpp"
#include "run/layout.hpp"
#include "run/merge.hpp"
#include "run/merge_record.hpp"
#include "run/run_status.hpp"
#include "run/slurm/task.hpp"
#include "run/work_directory.hpp"
#include "search/split/sealed_shard.hpp"

namespace fs = std::filesystem;

namespace {

// The messages of the library, shown beside the test's own.
void to_stderr(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

class WorkDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/run_directory_test.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        scratch_ = name;
        work_ = scratch_ / "work";
    }
    void TearDown() override { fs::remove_all(scratch_); }

    // Readies the work directory for base 10, counts 5 to 7, three shards each.
    int init(int first = 5, int last = 7) {
        InitRequest request;
        request.directory = work_;
        request.base = 10;
        request.first = first;
        request.last = last;
        request.rules.fixed_shards = 3;
        return init_work_directory(request, to_stderr);
    }
    static std::string read(const fs::path& path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    fs::path scratch_;
    fs::path work_;
};

// The sealed output of a shard of base 10, its lines made up: the header in shard 1, then one
// line naming the shard.
std::string sealed(int digits, int shard, int shards = 3) {
    std::string lines;
    if (shard == 1)
        lines = std::string("number of digits : ") + (digits < 10 ? " " : "") + std::to_string(digits) + '\n';
    lines += std::to_string(digits * 1000 + shard) + '\n';
    return seal_lines({10, digits, shard, shards}, lines);
}

TEST_F(WorkDirectoryTest, InitMakesANewDirectoryAndTakesUpItsOwn) {
    ASSERT_EQ(init(), init_ready);
    EXPECT_EQ(read(work_ / layout::plan), "base 10 5 7 -s 3\n5 3 0.000\n6 3 0.000\n7 3 0.000\n");
    EXPECT_EQ(read(work_ / layout::id).size(), 17u);
    EXPECT_TRUE(fs::is_directory(work_ / layout::shards));
    const std::string id = read(work_ / layout::id);
    write(work_ / layout::shards / "5.1", sealed(5, 1));
    EXPECT_EQ(init(), init_ready);
    EXPECT_EQ(read(work_ / layout::id), id);
    EXPECT_TRUE(fs::exists(work_ / layout::shards / "5.1"));
}

TEST_F(WorkDirectoryTest, InitRefusesWhatIsNotThisRunsAndLeavesItAsItIs) {
    const struct {
        const char* what;
        void (*plant)(const fs::path& work);
    } cases[] = {
        {"another run's", [](const fs::path&) {}},
        {"an entry of the user's", [](const fs::path& work) { write(work / "notes.txt", "mine\n"); }},
        {"a link for the record",
         [](const fs::path& work) {
             fs::create_symlink(work.parent_path() / "victim", work / layout::record);
         }},
        {"a folder for the job log",
         [](const fs::path& work) { fs::create_directory(work / layout::joblog); }},
        {"a stray name among the shards",
         [](const fs::path& work) { write(work / layout::shards / "x", ""); }},
        {"an older version's mark", [](const fs::path& work) { write(work / ".narcissistic-parallel", ""); }},
    };
    for (const auto& c : cases) {
        fs::remove_all(work_);
        write(scratch_ / "victim", "the user's\n");
        ASSERT_EQ(init(), init_ready);
        c.plant(work_);
        const std::string plan = read(work_ / layout::plan);
        // "another run's": the counts differ; every other case is refused for what was planted.
        EXPECT_EQ(c.what == cases[0].what ? init(5, 8) : init(), init_refused) << c.what;
        EXPECT_EQ(read(work_ / layout::plan), plan) << c.what;
        EXPECT_EQ(read(scratch_ / "victim"), "the user's\n") << c.what;
    }

    fs::remove_all(work_);
    fs::create_directories(work_);
    write(work_ / "notes.txt", "mine\n");
    EXPECT_EQ(init(), init_refused) << "a folder of the user's";
    EXPECT_FALSE(fs::exists(work_ / layout::plan));
}

TEST_F(WorkDirectoryTest, InitMakesNothingWhenNoCountIsLeftToSearch) {
    EXPECT_EQ(init(61, 70), init_nothing_to_search);
    EXPECT_FALSE(fs::exists(work_));
}

// The lock is held on the launcher's descriptor only when the variable names one of its own,
// open on the directory: not when it happens to name the directory's own descriptor, as in a
// process that inherited the variable alone.
TEST_F(WorkDirectoryTest, TheLockIsTheLaunchersOnlyOnItsOwnDescriptor) {
    ASSERT_EQ(init(), init_ready);
    const auto taken = [&] {
        const int other = ::open(work_.c_str(), O_RDONLY | O_DIRECTORY);
        const bool free = ::flock(other, LOCK_EX | LOCK_NB) == 0;
        ::close(other);
        return !free;
    };
    // The number the directory's own descriptor will get.
    const int next = ::dup(0);
    ::close(next);
    ::setenv(lock_variable, std::to_string(next).c_str(), 1);
    {
        WorkDirectory directory(work_.string());
        ASSERT_TRUE(directory.lock(WorkDirectory::Lock::shared));
        EXPECT_FALSE(directory.holds_launchers_lock());
        EXPECT_TRUE(taken()) << "the shared lock is the directory's own";
    }
    // A launcher's descriptor: the lock taken on it stays once the subcommand's object has gone.
    const int launchers = ::open(work_.c_str(), O_RDONLY | O_DIRECTORY);
    ::setenv(lock_variable, std::to_string(launchers).c_str(), 1);
    {
        WorkDirectory directory(work_.string());
        ASSERT_TRUE(directory.lock());
        EXPECT_TRUE(directory.holds_launchers_lock());
    }
    EXPECT_TRUE(taken());
    ::unsetenv(lock_variable);
    ::close(launchers);
    EXPECT_FALSE(taken());
}

TEST_F(WorkDirectoryTest, ReplacesAFileWholeAndNeverThroughALink) {
    ASSERT_EQ(init(), init_ready);
    WorkDirectory directory(work_);
    write(scratch_ / "victim", "the user's\n");
    fs::create_symlink(scratch_ / "victim", work_ / layout::record);
    fs::create_symlink(scratch_ / "victim", work_ / layout::shards / "5.2");
    ASSERT_TRUE(directory.replace(layout::record, "record\n")) << directory.problem();
    ASSERT_TRUE(directory.replace(layout::shard_path(5, 2), "shard\n")) << directory.problem();
    EXPECT_EQ(read(scratch_ / "victim"), "the user's\n");
    EXPECT_FALSE(fs::is_symlink(work_ / layout::record));
    EXPECT_EQ(read(work_ / layout::record), "record\n");
    EXPECT_EQ(read(work_ / layout::shards / "5.2"), "shard\n");

    // A folder on the way that is a link is not gone through either.
    fs::remove_all(work_ / layout::arrays);
    fs::create_directory_symlink(scratch_, work_ / layout::arrays);
    EXPECT_FALSE(directory.replace(layout::array_path(1), "5 1 3\n"));
    EXPECT_FALSE(fs::exists(scratch_ / "1"));
}

TEST_F(WorkDirectoryTest, RemovesTheTemporariesOfWritersThatHaveEnded) {
    ASSERT_EQ(init(), init_ready);
    const fs::path ended = work_ / layout::shards / ".5.1.abc123";
    const fs::path writing = work_ / layout::shards / ".5.2.def456";
    write(ended, "cut sho");
    write(writing, "still bei");
    const int writer = ::open(writing.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    EXPECT_EQ(init(), init_ready);
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(writing));
    ::close(writer);
}

// The jobs' output as GNU parallel passes it on: whole outputs in any order, and among them what
// a job broken off wrote before it was run again.
TEST_F(WorkDirectoryTest, CollectStoresEveryWholeShardAndMergesTheCountsInOrder) {
    ASSERT_EQ(init(), init_ready);
    const std::string broken = sealed(6, 2).substr(0, 9);
    std::string output = sealed(7, 3) + sealed(6, 1) + broken + "\n" + sealed(6, 2) + sealed(5, 2) +
                         sealed(5, 1) + sealed(6, 3) + sealed(5, 3) + sealed(7, 1) + "garbage\n";
    // A seal of another run's plan, and a shard whose seal does not hold, are left out.
    std::string damaged = sealed(7, 2);
    damaged[3] = '9';
    output += sealed(7, 2, 4) + damaged;
    write(scratch_ / "output", output);
    const int input = ::open((scratch_ / "output").c_str(), O_RDONLY);
    CollectRequest request{work_, scratch_ / "file.txt", input, "test reset"};
    EXPECT_EQ(run_collect(request, to_stderr), 1) << "count 7 lacks its shard 2";
    ::close(input);
    std::string expected;
    for (int digits : {5, 6})
        for (int shard : {1, 2, 3}) {
            const std::string text = sealed(digits, shard);
            expected += text.substr(0, text.rfind('#'));
        }
    EXPECT_EQ(read(scratch_ / "file.txt"), expected);
    EXPECT_TRUE(fs::exists(work_ / layout::shards / "7.3"));
    EXPECT_FALSE(fs::exists(work_ / layout::shards / "7.2"));
}

// A damaged shard in the directory is named once a run, however often collect merges.
TEST_F(WorkDirectoryTest, CollectNamesAShardLeftOutOnce) {
    ASSERT_EQ(init(), init_ready);
    write(work_ / layout::shards / "6.1", "garbage\n");
    write(scratch_ / "output", sealed(5, 1) + sealed(5, 2) + sealed(5, 3) + sealed(6, 2) + sealed(7, 1));
    const int input = ::open((scratch_ / "output").c_str(), O_RDONLY);
    CollectRequest request{work_, scratch_ / "file.txt", input, "test reset"};
    std::string messages;
    EXPECT_EQ(run_collect(request, [&messages](const std::string& message) { messages += message + '\n'; }),
              1);
    ::close(input);
    std::size_t named = 0;
    for (std::size_t at = 0; (at = messages.find("shards/6.1' is left out", at)) != std::string::npos; ++at)
        ++named;
    EXPECT_EQ(named, 1u) << messages;
}

TEST_F(WorkDirectoryTest, CollectTakesTheShardAfterAJobCutOffMidLine) {
    ASSERT_EQ(init(5, 5), init_ready);
    // GNU parallel puts no line end after the cut last line of a job broken off: the next job's
    // first line, or its seal when it has no lines, follows on the same line.
    const std::string cut = "number of digits :  5\n12";
    const std::string empty = ShardSeal({10, 5, 3, 3}).line() + "\n";
    write(scratch_ / "output", cut + sealed(5, 2) + cut + sealed(5, 1) + "1\n2\n" + cut + empty);
    const int input = ::open((scratch_ / "output").c_str(), O_RDONLY);
    CollectRequest request{work_, scratch_ / "file.txt", input, "test reset"};
    EXPECT_EQ(run_collect(request, to_stderr), 0);
    ::close(input);
    std::string expected;
    for (int shard : {1, 2}) {
        const std::string text = sealed(5, shard);
        expected += text.substr(0, text.rfind('#'));
    }
    EXPECT_EQ(read(scratch_ / "file.txt"), expected);
}

// A record that guards only the later counts in FILE (as a merge into a pipe, then into a
// regular file, could leave one) is taken up only when the earlier counts end where it starts.
TEST_F(WorkDirectoryTest, MergeTrustsNoRecordThatLeavesTheFirstCountsUnguarded) {
    ASSERT_EQ(init(), init_ready);
    std::string lines[8];
    for (int digits : {5, 6, 7})
        for (int shard : {1, 2, 3}) {
            const std::string text = sealed(digits, shard);
            write(work_ / layout::shards / (std::to_string(digits) + '.' + std::to_string(shard)), text);
            lines[digits] += text.substr(0, text.rfind('#'));
        }
    const long long before = static_cast<long long>(lines[5].size());
    for (const bool earlier_there : {true, false}) {
        SCOPED_TRACE(earlier_there);
        const std::string file = (scratch_ / "file.txt").string();
        const std::string held = (earlier_there ? lines[5] : "") + lines[6];
        write(file, held);
        const long long start = earlier_there ? before : 0;
        write(work_ / layout::record, record_text({7, start + static_cast<long long>(lines[6].size()), 6,
                                                   start, add_to_checksum(seal_checksum_start, lines[6])}));
        MergeRequest request;
        request.directory = work_;
        request.file = file;
        EXPECT_EQ(run_merge(request, to_stderr), earlier_there ? 0 : 1);
        EXPECT_EQ(read(file), earlier_there ? held + lines[7] : held);
        if (earlier_there) {
            EXPECT_NE(read(work_ / layout::record).find(" from 5 start 0 "), std::string::npos)
                << "the record guards every count from the first";
        }
    }
}

// On a resume the shards stored before the run count for their count: it reaches FILE as soon as
// its last shard arrives, while the jobs still run, not when their output ends.
TEST_F(WorkDirectoryTest, CollectMergesACountPartlyDoneOnceItsLastShardArrives) {
    ASSERT_EQ(init(), init_ready);
    write(work_ / layout::shards / "5.1", sealed(5, 1));
    int jobs[2];
    ASSERT_EQ(::pipe(jobs), 0);
    const std::string arriving = sealed(5, 3) + sealed(5, 2);
    ASSERT_EQ(write_all(jobs[1], arriving), arriving.size());
    CollectRequest request{work_, scratch_ / "file.txt", jobs[0], "test reset"};
    int status = -1;
    std::thread collect([&] { status = run_collect(request, to_stderr); });
    std::string expected;
    for (int shard : {1, 2, 3}) {
        const std::string text = sealed(5, shard);
        expected += text.substr(0, text.rfind('#'));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool merged = false;
    while (!(merged = read(scratch_ / "file.txt") == expected) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(jobs[1]);
    collect.join();
    ::close(jobs[0]);
    EXPECT_TRUE(merged) << "count 5 is not in FILE while the jobs' output is still open";
    EXPECT_EQ(status, 1) << "counts 6 and 7 are not done";
    EXPECT_EQ(read(scratch_ / "file.txt"), expected);
}

TEST_F(WorkDirectoryTest, StatusCountsTheShardsDoneOfACountPartlyDone) {
    ASSERT_EQ(init(), init_ready);
    write(work_ / layout::shards / "6.1", sealed(6, 1));
    write(work_ / layout::shards / "6.3", sealed(6, 3));
    // Neither a file that is no shard's whole output, nor one relabelled as another shard, is done.
    write(work_ / layout::shards / "7.1", "garbage\n");
    write(work_ / layout::shards / "7.2", sealed(7, 3));
    std::string problem;
    const std::optional<RunStatus> status = read_run_status(work_, false, problem);
    ASSERT_TRUE(status) << problem;
    EXPECT_EQ(status_line(*status, -1, -1), "base 10: 0 of 3 counts written, 2 of 9 shards done");
    EXPECT_EQ(status_line(*status, 3725, -1), "base 10: 0 of 3 counts written, 2 of 9 shards done, 1:02:05");
}

// The numbers are those of the counts in FILE, not of every shard done; the time left is the
// time taken, spread over the seconds done since the start, for the seconds still to come.
TEST_F(WorkDirectoryTest, StatusTellsTheNumbersInFileAndTheTimeOfTheShardsToCome) {
    ASSERT_EQ(init(3, 6), init_ready);
    // The expected seconds of a shard: 1 at 3 digits, 2 at 4, 3 at 5 and 4 at 6; 20 in all.
    write(work_ / layout::plan, "base 10 3 6 -s 2\n3 2 1.000\n4 2 2.000\n5 2 3.000\n6 2 4.000\n");
    const auto store = [&](int digits) {
        for (int shard : {1, 2})
            write(work_ / layout::shard_path(digits, shard), search_sealed({10, digits, shard, 2}));
    };
    store(3);
    store(4);
    MergeRequest merge;
    merge.directory = work_;
    merge.file = scratch_ / "file.txt";
    merge.name_shards = merge.name_counts = false;
    ASSERT_FALSE(merge_work_directory(merge, to_stderr).failed);
    // 5 digits done but not merged: its numbers are not in FILE.
    store(5);
    std::istringstream file(read(scratch_ / "file.txt"));
    int numbers = 0;
    for (std::string line; std::getline(file, line);) numbers += !line.starts_with("number of digits");
    ASSERT_EQ(numbers, 7) << "153 370 371 407, 1634 8208 9474";

    std::string problem;
    const std::optional<RunStatus> status = read_run_status(work_, true, problem);
    ASSERT_TRUE(status) << problem;
    EXPECT_EQ(status_line(*status, -1, -1), "base 10: 2 of 4 counts written, 7 numbers, 6 of 8 shards done");
    // 6 seconds were done at the start and 6 more in 1:30; 8 are to come.
    EXPECT_EQ(status_line(*status, 90, 6),
              "base 10: 2 of 4 counts written, 7 numbers, 6 of 8 shards done, 1:30, about 2:00 left");

    // Under GNU parallel the pace of the jobs that ended well since the run started tells the
    // time left: the jobs of 5 digits took 4.5 s each where 3 were expected, 1.5 times; the job
    // before the start and the one that failed do not count.
    write(work_ / layout::joblog,
          "Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n"
          "1\t:\t900.000\t     9.000\t0\t0\t0\t0\t/bin/narcissistic-shard --sealed 10 4 1 2\n"
          "2\t:\t1000.000\t     4.500\t0\t0\t0\t0\t/bin/narcissistic-shard --sealed 10 5 1 2\n"
          "3\t:\t1000.500\t     4.500\t0\t0\t0\t0\t/bin/narcissistic-shard --sealed 10 5 2 2\n"
          "4\t:\t1004.600\t     1.000\t0\t0\t1\t0\t/bin/narcissistic-shard --sealed 10 6 1 2\n");
    const std::optional<RunPace> pace = read_run_pace(work_, 1000, 2);
    ASSERT_TRUE(pace) << "the jobs of 5 digits ended well since the start";
    EXPECT_DOUBLE_EQ(pace->job_seconds, 9);
    EXPECT_DOUBLE_EQ(pace->planned_seconds, 6);
    // 8 s to come at 1.5 times: 12 s; 2 slots for 5 s less the 9 s of the jobs that ended: 1 s
    // done of those going; (12 - 1) / 2 = 5.5 s left.
    EXPECT_DOUBLE_EQ(seconds_left(*status, *pace, 5), 5.5);
    EXPECT_EQ(status_line(*status, 5, 6, &*pace),
              "base 10: 2 of 4 counts written, 7 numbers, 6 of 8 shards done, 0:05, about 0:06 left");
    EXPECT_FALSE(read_run_pace(work_, 2000, 2)) << "no job ended since then";
}

}  // namespace
