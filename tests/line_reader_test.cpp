// Lines read in a bounded buffer: where each line ends, which are cut, and what is kept of them.
#include "apps/bfile/line_reader.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct ReadLine {
    std::string text;
    bool cut;
    // Lets EXPECT_EQ compare whole vectors: a kept text and its cut flag must both match.
    bool operator==(const ReadLine&) const = default;
};

// Used by googletest in failure messages; the suffix tells a whole 'abcd' from one cut down to
// 'abcd'.
std::ostream& operator<<(std::ostream& out, const ReadLine& line) {
    return out << '\'' << line.text << '\'' << (line.cut ? " cut" : "");
}

// Every line of input as a reader keeping four characters of each returns it.
std::vector<ReadLine> read_all(const std::string& input) {
    std::istringstream in(input);
    LineReader reader(in, 4);
    // Each text is copied into a string of its own before the next call to next(), so the list
    // does not depend on the reader's buffer.
    std::vector<ReadLine> lines;
    while (reader.next()) lines.push_back({std::string(reader.text()), reader.cut()});
    return lines;
}

}  // namespace

TEST(LineReader, KeepsAtMostItsBufferOfEachLine) {
    using Lines = std::vector<ReadLine>;
    // Four characters fit uncut and the fifth makes the line cut. A last line without a line end
    // still counts, but a final line end starts no further line: "\n" gives one empty line, not
    // two.
    const struct {
        std::string input;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"\n", {{"", false}}},
        {"\n\n", {{"", false}, {"", false}}},
        {"abc\n", {{"abc", false}}},
        {"abcd\n", {{"abcd", false}}},
        {"abcd", {{"abcd", false}}},
        {"abcde\n", {{"abcd", true}}},
        {"abcde", {{"abcd", true}}},
        {"abcdefghijklmn\nxy\n", {{"abcd", true}, {"xy", false}}},
        {"ab\nabcdefgh\n\nxy", {{"ab", false}, {"abcd", true}, {"", false}, {"xy", false}}},
        {"abcde\nfghij", {{"abcd", true}, {"fghi", true}}},
        {"abcd\nabcde\nabcd", {{"abcd", false}, {"abcd", true}, {"abcd", false}}},
        {std::string("a\0b\n", 4), {{std::string("a\0b", 3), false}}},
        {"a\r\n", {{"a\r", false}}},
    };
    for (const auto& [input, lines] : cases) {
        SCOPED_TRACE(testing::Message() << "input '" << input << "'");
        EXPECT_EQ(read_all(input), lines);
    }
}

TEST(LineReader, SkipsALongLineWithoutHoldingIt) {
    // The reader has to skip to the line end, not just stop at its fourth character, or the next
    // line would be more 1s instead of 153.
    std::istringstream in(std::string(10'000'000, '1') + "\n153\n");
    LineReader reader(in, 4);
    ASSERT_TRUE(reader.next());
    EXPECT_TRUE(reader.cut());
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.text(), "153");
    EXPECT_FALSE(reader.next());
}
