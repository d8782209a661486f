// The line writer when the output file fails and recovers within one run: the file and the console,
// each read alone, show every number under the header of its own digit count, and the hook before
// console output is called before every line that goes there.
#include "output/line_writer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Returns what writes wrote to standard output, which goes to a file of its own meanwhile; the
// test's own messages come out as before once writes returns.
std::string console_output_of(const std::function<void()>& writes) {
    std::fflush(stdout);
    std::FILE* console = std::tmpfile();
    const int saved_stdout = ::dup(STDOUT_FILENO);
    if (console == nullptr || saved_stdout < 0 || ::dup2(::fileno(console), STDOUT_FILENO) < 0) {
        ADD_FAILURE() << "cannot send standard output to a file";
        return "";
    }
    writes();
    ::dup2(saved_stdout, STDOUT_FILENO);
    ::close(saved_stdout);
    std::string text;
    std::rewind(console);
    for (int c = std::fgetc(console); c != EOF; c = std::fgetc(console)) text.push_back(static_cast<char>(c));
    std::fclose(console);
    return text;
}

// Where the next line on standard output starts: how much has been written there.
off_t console_length() { return ::lseek(STDOUT_FILENO, 0, SEEK_CUR); }

// A fresh folder in which the output file is named by a symbolic link, pointed at a regular file
// to let lines in and at a folder to make them fail.
class LineWriterTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::path(testing::TempDir()) / ("line_writer_test." + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "folder");
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path link_path() const { return folder_ / "out.txt"; }
    fs::path file_path() const { return folder_ / "file.txt"; }

    void lines_get_in() { point_link_at("file.txt"); }
    void lines_fail() { point_link_at("folder"); }

  private:
    void point_link_at(const char* target) {
        fs::remove(link_path());
        fs::create_symlink(folder_ / target, link_path());
    }

    fs::path folder_;
};

TEST_F(LineWriterTest, FileAndConsoleEachShowEveryNumberUnderItsOwnHeader) {
    // Where the next console line starts, each time the hook is called.
    std::vector<off_t> hook_calls;
    LineWriter writer(link_path().string(), [&] { hook_calls.push_back(console_length()); });
    const std::string console = console_output_of([&] {
        lines_get_in();
        writer.write_header(1);
        for (const char* number : {"1", "2", "3", "4", "5", "6", "7", "8", "9"}) writer.write_result(number);
        // A header that fails goes to the console on its own.
        lines_fail();
        writer.write_header(2);
        // The next count starts in the file again; when a number fails, the console needs its
        // header too, and keeps the rest of the count even once the file would take lines again.
        lines_get_in();
        writer.write_header(3);
        writer.write_result("153");
        lines_fail();
        writer.write_result("370");
        lines_get_in();
        writer.write_result("371");
        writer.write_result("407");
        // A later count that fails again gets its own header on the console, not the last one
        // there.
        writer.write_header(4);
        writer.write_result("1634");
        writer.write_result("8208");
        lines_fail();
        writer.write_result("9474");
    });

    EXPECT_EQ(read_file(file_path()),
              "number of digits :  1\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"
              "number of digits :  3\n153\n"
              "number of digits :  4\n1634\n8208\n");
    const std::string expected_console =
        "number of digits :  2\n"
        "number of digits :  3\n370\n371\n407\n"
        "number of digits :  4\n9474\n";
    EXPECT_EQ(console, expected_console);
    // The hook comes before each of those lines: a header takes 22 bytes, a number of 3 digits 4.
    EXPECT_EQ(hook_calls, (std::vector<off_t>{0, 22, 44, 48, 52, 56, 78}));
    EXPECT_FALSE(writer.line_lost());
}

}  // namespace
