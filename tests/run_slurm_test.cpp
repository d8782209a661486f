// The Slurm side of a work directory without Slurm: squeue's lines read against the record of
// the arrays, new arrays listed and their log folders made afresh, the sbatch words, and a task
// run by hand; nothing planted in the directory is ever written through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "run/init.hpp"
#include "run/layout.hpp"
#include "run/merge.hpp"
#include "run/shard_store.hpp"
#include "run/slurm/arrays.hpp"
#include "run/slurm/logs.hpp"
#include "run/slurm/record.hpp"
#include "run/slurm/task.hpp"
#include "run/work_directory.hpp"
#include "search/split/sealed_shard.hpp"

namespace fs = std::filesystem;

namespace {

// The messages of the library, shown beside the test's own.
void to_stderr(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

std::string read_text(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A work directory of base 10, counts 1 to 8 in 3 shards each, in a folder of its own with room
// beside it for the files that links planted in it point to.
class SlurmDirectory : public testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/run_slurm_test.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        scratch_ = name;
        dir_ = scratch_ / "work";
        InitRequest request;
        request.directory = dir_;
        request.base = 10;
        request.first = 1;
        request.last = 8;
        request.rules.fixed_shards = 3;
        ASSERT_EQ(init_work_directory(request, to_stderr), init_ready);
        work_.emplace(dir_);
        ASSERT_TRUE(load_plan(*work_, dir_, plan_).empty());
        write_text(victim(), "victim\n");
    }
    void TearDown() override { fs::remove_all(scratch_); }

    fs::path victim() const { return scratch_ / "victim"; }

    // Stores the shard as a task would.
    void finish(int digits, int shard) {
        const ShardName name{10, digits, shard, 3};
        ASSERT_EQ(store_shard(*work_, name, search_sealed(name)), "");
    }

    fs::path scratch_, dir_;
    std::optional<WorkDirectory> work_;
    Plan plan_;
};

TEST_F(SlurmDirectory, SqueueLinesNameTheShardsOfRecordedArraysOnly) {
    write_text(dir_ / "jobs", "100 1\n200 2\n");
    write_text(dir_ / "arrays/1", "1 1 3\n1 2 3\n1 3 3\n");
    write_text(dir_ / "arrays/2", "5 2 3\n8 3 3\n");
    // arrays/3 was never recorded: squeue's job 300 is no array of this directory.
    write_text(dir_ / "arrays/3", "2 1 3\n");
    const struct {
        const char* squeue;
        std::set<ShardName> queued;
    } cases[] = {
        {"", {}},
        {"100 0\n100 2\n", {{10, 1, 1, 3}, {10, 1, 3, 3}}},
        {"200 1\n100 1", {{10, 8, 3, 3}, {10, 1, 2, 3}}},  // the last line without its line end
        {"300 0\n", {}},
        {"100 N/A\n100 3\n200 9\n", {}},  // no array task; indices past the lists
        {"JOBID TASK\n\n  200   0  \n", {{10, 5, 2, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.squeue);
        SlurmRecord record(*work_, plan_);
        ASSERT_EQ(record.problem(), "");
        const std::optional<std::set<ShardName>> queued = record.queued(read_squeue_lines(c.squeue));
        ASSERT_TRUE(queued);
        EXPECT_EQ(*queued, c.queued);
    }
}

TEST_F(SlurmDirectory, DamagedRecordsAreRefusedNotGuessedAt) {
    const struct {
        const char* jobs;
        const char* list;
    } cases[] = {
        {"100\n", "1 1 3\n"},           // a jobs line without its array
        {"100 1\n100 1\n", "1 1 3\n"},  // an array recorded twice
        {"100 1", "1 1 3\n"},           // cut short
        {"100 1\n", "1 1 4\n"},         // not the plan's shards
        {"100 1\n", "9 1 3\n"},         // a count past the plan
        {"100 1\n", "1 0 3\n"},         // shards count from 1
        {"100 1\n", "1 1 3\n1 2"},      // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.jobs) + " / " + c.list);
        write_text(dir_ / "jobs", c.jobs);
        write_text(dir_ / "arrays/1", c.list);
        SlurmRecord record(*work_, plan_);
        const bool refused = !record.problem().empty() || !record.queued(read_squeue_lines("100 0\n"));
        EXPECT_TRUE(refused);
    }
}

TEST_F(SlurmDirectory, NewArraysTakeWhatIsNeitherDoneNorQueued) {
    write_text(dir_ / "jobs", "100 1\n");
    write_text(dir_ / "arrays/1", "1 1 3\n1 2 3\n");
    finish(2, 1);
    finish(2, 2);
    SlurmRecord record(*work_, plan_);
    const std::set<ShardName> queued = *record.queued(read_squeue_lines("100 0\n"));
    std::vector<NewArray> arrays;
    ASSERT_EQ(make_arrays(*work_, plan_, record, done_shards(*work_, plan_), queued, 10, arrays), "");
    // 24 shards, one queued and two done, in arrays 2 to 4 of at most 10.
    ASSERT_EQ(arrays.size(), 3u);
    EXPECT_EQ(arrays[0].number, 2);
    EXPECT_EQ(arrays[2].number, 4);
    EXPECT_EQ(arrays[2].shards.size(), 1u);
    EXPECT_EQ(read_text(dir_ / "arrays/2"),
              "1 2 3\n1 3 3\n2 3 3\n3 1 3\n3 2 3\n3 3 3\n4 1 3\n4 2 3\n4 3 3\n5 1 3\n");
    EXPECT_EQ(read_text(dir_ / "arrays/4"), "8 3 3\n");
    for (const char* logs : {"logs/2", "logs/4"})
        EXPECT_EQ(fs::status(dir_ / logs).permissions(), fs::perms::owner_all) << logs;

    // Once every shard is done or queued, there is nothing to list.
    const std::set<ShardName> all = [&] {
        std::set<ShardName> keys;
        for (int digits = 1; digits <= 8; ++digits)
            for (int shard = 1; shard <= 3; ++shard) keys.insert({10, digits, shard, 3});
        return keys;
    }();
    ASSERT_EQ(make_arrays(*work_, plan_, record, {}, all, 10, arrays), "");
    EXPECT_TRUE(arrays.empty());
}

// A shard lost goes again while it has gone at most TIMES times; one never submitted, done or
// queued is no shard lost, and only those that may go again are listed.
TEST_F(SlurmDirectory, ShardsLostGoAgainUntilTheyHaveGoneTimesTimes) {
    write_text(dir_ / "jobs", "100 1\n101 2\n");
    write_text(dir_ / "arrays/1", "1 1 3\n1 2 3\n1 3 3\n2 1 3\n");
    write_text(dir_ / "arrays/2", "1 1 3\n1 2 3\n");
    finish(1, 3);
    // Array 3's list was made but never recorded: its shard went nowhere.
    write_text(dir_ / "arrays/3", "3 1 3\n");
    SlurmRecord record(*work_, plan_);
    const std::set<ShardName> queued = *record.queued(read_squeue_lines("100 3\n"));
    const std::set<ShardName> done = done_shards(*work_, plan_);
    struct Case {
        int times;
        std::set<ShardName> again;
        int most_times;
        std::size_t past;
    };
    const ShardName twice{10, 1, 1, 3}, also_twice{10, 1, 2, 3};
    for (const Case& c : {Case{0, {}, 0, 2}, Case{1, {}, 0, 2}, Case{2, {twice, also_twice}, 2, 0}}) {
        SCOPED_TRACE(c.times);
        const std::optional<LostShards> lost = lost_shards(record, done, queued, c.times);
        ASSERT_TRUE(lost) << record.problem();
        EXPECT_EQ(lost->again, c.again);
        EXPECT_EQ(lost->most_times, c.most_times);
        EXPECT_EQ(lost->past, c.past);
    }
    const std::set<ShardName> again = lost_shards(record, done, queued, 2)->again;
    std::vector<NewArray> arrays;
    ASSERT_EQ(make_arrays(*work_, plan_, record, done, queued, 10, arrays, &again), "");
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0].number, 3);
    EXPECT_EQ(read_text(dir_ / "arrays/3"), "1 1 3\n1 2 3\n");
}

TEST_F(SlurmDirectory, TheShardsLostAreListedAndNamedApartFromThoseQueuedAndDone) {
    finish(2, 1);
    finish(5, 3);
    std::set<ShardName> queued;
    for (int digits = 1; digits <= 8; ++digits)
        for (int shard = 1; shard <= 3; ++shard) queued.insert({10, digits, shard, 3});
    for (const ShardName& lost :
         {ShardName{10, 2, 2, 3}, ShardName{10, 2, 3, 3}, ShardName{10, 5, 1, 3}, ShardName{10, 8, 3, 3}})
        queued.erase(lost);
    MergeRequest request;
    request.directory = dir_;
    request.list_missing = true;
    request.queued = &queued;
    std::string told;
    testing::internal::CaptureStdout();
    const MergeOutcome outcome = merge_work_directory(
        request, [&told](const std::string& message) { told += "test: " + message + "\n"; });
    const std::string listed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(told,
              "test: 2 digits: 2 of 3 shards lost: 2-3\ntest: 5 digits: 1 of 3 shards lost: 1\n"
              "test: 8 digits: 1 of 3 shards lost: 3\n");
    EXPECT_EQ(listed, "2 2 3\n2 3 3\n5 1 3\n8 3 3\n");
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.failed);
}

TEST_F(SlurmDirectory, NothingPlantedIsWrittenThrough) {
    fs::create_directory(scratch_ / "victim folder");
    write_text(scratch_ / "victim folder/0.log", "kept\n");
    // The next array's list and log folder, and a log to come in the one after it.
    fs::create_symlink(victim(), dir_ / "arrays/1");
    fs::create_symlink(scratch_ / "victim folder", dir_ / "logs/1");
    fs::create_directories(dir_ / "logs/2/deeper");
    fs::create_symlink(victim(), dir_ / "logs/2/0.log");
    fs::create_symlink(scratch_ / "victim folder", dir_ / "logs/2/deeper/link");
    SlurmRecord record(*work_, plan_);
    std::vector<NewArray> arrays;
    ASSERT_EQ(make_arrays(*work_, plan_, record, {}, {}, 12, arrays), "");
    ASSERT_EQ(arrays.size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "arrays/1")));
    for (const char* logs : {"logs/1", "logs/2"}) {
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir_ / logs))) << logs;
        EXPECT_TRUE(fs::is_empty(dir_ / logs)) << logs;
    }
    // jobs as a link: the record refuses it.
    fs::create_symlink(victim(), dir_ / "jobs");
    SlurmRecord linked(*work_, plan_);
    EXPECT_NE(linked.problem(), "");
    EXPECT_FALSE(linked.record(1, 100));
    // A link at a shard's name is replaced, not written through.
    fs::create_symlink(victim(), dir_ / "shards/1.1");
    write_text(dir_ / "logs/1/0.log", "");
    EXPECT_EQ(run_task({dir_, 1, 0, "100"}, to_stderr), 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "shards/1.1")));

    EXPECT_EQ(read_text(victim()), "victim\n");
    EXPECT_EQ(read_text(scratch_ / "victim folder/0.log"), "kept\n");
}

TEST_F(SlurmDirectory, ArraysAreRecordedInOrderEachOnce) {
    write_text(dir_ / "arrays/1", "1 1 3\n");
    write_text(dir_ / "arrays/2", "1 2 3\n1 3 3\n");
    SlurmRecord record(*work_, plan_);
    EXPECT_FALSE(record.record(3, 300));  // no list
    EXPECT_TRUE(record.record(1, 100));
    EXPECT_FALSE(record.record(1, 101));
    EXPECT_TRUE(record.record(2, 200));
    EXPECT_EQ(record.last_recorded(), 2);
    EXPECT_EQ(read_text(dir_ / "jobs"), "100 1\n200 2\n");
    // The next new array comes after the last recorded; an array listed but never recorded is
    // written over.
    write_text(dir_ / "arrays/3", "8 1 3\n");
    std::vector<NewArray> arrays;
    ASSERT_EQ(make_arrays(*work_, plan_, SlurmRecord(*work_, plan_), {}, {}, 100, arrays), "");
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0].number, 3);
    EXPECT_EQ(arrays[0].shards.size(), 24u);
}

TEST_F(SlurmDirectory, TaskStoresItsShardAndRemovesItsLogOnlyWhenEmpty) {
    write_text(dir_ / "arrays/1", "3 1 3\n3 2 3\n3 3 3\n");
    fs::create_directory(dir_ / "logs/1");
    write_text(dir_ / "logs/1/0.log", "");
    write_text(dir_ / "logs/1/1.log", "a word from the node\n");
    for (const int task : {0, 1}) EXPECT_EQ(run_task({dir_, 1, task, ""}, to_stderr), 0);
    EXPECT_EQ(read_text(dir_ / "shards/3.1"), search_sealed({10, 3, 1, 3}));
    EXPECT_FALSE(fs::exists(dir_ / "logs/1/0.log"));
    EXPECT_TRUE(fs::exists(dir_ / "logs/1/1.log"));
    // Past the list, of an array with no list, or with a folder in the shard's way: a failure.
    fs::create_directory(dir_ / "shards/3.3");
    for (const TaskRequest& request :
         {TaskRequest{dir_, 1, 3, ""}, TaskRequest{dir_, 7, 0, ""}, TaskRequest{dir_, 1, 2, ""}})
        EXPECT_EQ(run_task(request, to_stderr), 1) << request.array << " " << request.task;
}

TEST_F(SlurmDirectory, TheLogsOfShardsDoneAreRemovedWhoeverWroteThem) {
    // Task 0 of array 1 failed on 4.1; array 2 searched it again. 4.2 is not done yet.
    write_text(dir_ / "arrays/1", "4 1 3\n4 2 3\n");
    write_text(dir_ / "arrays/2", "4 1 3\n");
    fs::create_directories(dir_ / "logs/1");
    fs::create_directories(dir_ / "logs/2");
    write_text(dir_ / "logs/1/0.log", "failed\n");
    write_text(dir_ / "logs/1/1.log", "failed\n");
    write_text(dir_ / "logs/1/notes", "kept\n");
    write_text(dir_ / "logs/2/0.log", "a warning\n");
    finish(4, 1);
    remove_done_logs(*work_, plan_);
    EXPECT_FALSE(fs::exists(dir_ / "logs/1/0.log"));
    EXPECT_FALSE(fs::exists(dir_ / "logs/2/0.log"));
    EXPECT_TRUE(fs::exists(dir_ / "logs/1/1.log"));
    EXPECT_TRUE(fs::exists(dir_ / "logs/1/notes"));
}

TEST(SlurmWords, SubmitTheArrayFromItsDirectory) {
    NewArray array{4, {{12, 7, 1, 1}, {12, 8, 1, 1}, {12, 9, 2, 2}}};
    const std::vector<std::string> expected = {"K=4",
                                               "--array=0-2",
                                               "--chdir=/shared/it's here",
                                               "--output=logs/4/%a.log",
                                               "--job-name=narcissistic-12",
                                               "--wrap=exec '/opt/it'\\''s/narcissistic-run' task . 4"};
    EXPECT_EQ(
        sbatch_words(array, 12, "/shared/it's here", single_quoted("/opt/it's/narcissistic-run") + " task"),
        expected);
    EXPECT_EQ(single_quoted(""), "''");
    EXPECT_EQ(single_quoted("''"), "''\\'''\\'''");
}

}  // namespace
