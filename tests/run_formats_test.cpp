// The formats a work directory keeps: the seal of a shard, the plan, the merge's record. Each
// read back as written, and every damage of it told, with what is wrong.
#include <gtest/gtest.h>

#include <string>

#include "common/seal.hpp"
#include "run/merge_record.hpp"
#include "run/plan_file.hpp"

namespace {

// Builds small texts in memory, some by the writers seal_lines and record_text and some spelled
// out, and hands them to the readers. unseal and read_plan answer with a problem in words, where
// an empty string means the text holds, while read_seal and parse_record answer with an empty
// optional and give no reason. The tests share no state but this name: base 10, 7 digits, shard 2
// of 3.
const ShardName shard_2_of_3{10, 7, 2, 3};

TEST(Seal, HoldsOnlyForTheWholeOutputOfItsShard) {
    const std::string whole = seal_lines(shard_2_of_3, "1741725\n4210818\n");
    struct Case {
        const char* what;
        std::string text;
        ShardName name;
        const char* problem;  // empty: it holds
    };
    // Turns 1741725 into 1748725: the length and the count of lines stay as they were, so only the
    // hash can tell.
    std::string changed = whole;
    changed[3] = '8';
    // The formats before this one hashed the lines alone, and named the format only from the second
    // on; they are still read, each shard by the name of its own file.
    const std::string earlier_format =
        "1741725\n4210818\n#sealed format 2 base 10 digits 7 shard 2 of 3 lines 2 fnv1a64 ccb6c8f970eb948a\n";
    // The 17 characters are those of "#sealed format 2 ", its last space included. The hash stays
    // valid because it covers the lines alone.
    std::string first_format = earlier_format;
    first_format.replace(first_format.find("#sealed format 2 "), 17, "#sealed ");
    // A seal relabelled in place: its words name another shard, its hash is the old one's.
    const auto relabelled = [](std::string text, const char* from, const char* to) {
        // The words in from must occur in the text, since find would otherwise give npos and
        // replace would throw. The text is taken by value, so whole itself stays as sealed for the
        // later cases.
        return text.replace(text.find(from), std::string_view(from).size(), to);
    };
    const Case cases[] = {
        {"whole", whole, shard_2_of_3, ""},
        {"the second format's seal", earlier_format, shard_2_of_3, ""},
        {"the first format's seal", first_format, shard_2_of_3, ""},
        {"a shard of no lines", seal_lines(shard_2_of_3, ""), shard_2_of_3, ""},
        {"read as another shard", whole, {10, 7, 3, 3}, "its seal names another shard"},
        {"read as another base", whole, {11, 7, 2, 3}, "its seal names another shard"},
        {"the second format read as another shard",
         earlier_format,
         {10, 7, 3, 3},
         "its seal names another shard"},
        {"relabelled as the shard it is read as",
         relabelled(whole, " shard 2 of 3 ", " shard 3 of 3 "),
         {10, 7, 3, 3},
         "its lines do not match its seal (cut short, grown or changed)"},
        {"relabelled as another count",
         relabelled(whole, " digits 7 ", " digits 8 "),
         {10, 8, 2, 3},
         "its lines do not match its seal (cut short, grown or changed)"},
        {"its count of lines changed", relabelled(whole, " lines 2 ", " lines 02 "), shard_2_of_3,
         "its lines do not match its seal (cut short, grown or changed)"},
        {"a line changed", changed, shard_2_of_3,
         "its lines do not match its seal (cut short, grown or changed)"},
        {"a line lost", whole.substr(8), shard_2_of_3,
         "its lines do not match its seal (cut short, grown or changed)"},
        {"a line added", "9800817\n" + whole, shard_2_of_3,
         "its lines do not match its seal (cut short, grown or changed)"},
        {"cut in its seal", whole.substr(0, whole.size() - 5), shard_2_of_3, "its last line has no line end"},
        {"without its seal", "1741725\n4210818\n", shard_2_of_3, "it has no seal line"},
        {"empty", "", shard_2_of_3, "it is empty"},
        {"a later format",
         "#sealed format 4 base 10 digits 7 shard 2 of 3 lines 0 fnv1a64 cbf29ce484222325\n", shard_2_of_3,
         "its seal is of a format this version does not read"},
    };
    for (const Case& c : cases) {
        std::string_view lines;
        EXPECT_EQ(unseal(c.text, c.name, lines), c.problem) << c.what;
        if (*c.problem == '\0') {
            // The lines hold digits only, so the last '#' starts the seal and what precedes it is
            // the expected output. For a shard of no lines that is position 0, hence an empty
            // view.
            EXPECT_EQ(lines, c.text.substr(0, c.text.rfind('#'))) << c.what;
        }
    }
}

TEST(Seal, NamesItsShardAndItsLines) {
    const std::string whole = seal_lines(shard_2_of_3, "1741725\n4210818\n");
    // The two lines take 8 bytes each, so the seal starts at 16, and 17 is those 16 bytes plus the
    // seal's own line end, which read_seal is not given. Without the lines it can only report what
    // the seal claims, not whether the hash matches.
    const std::optional<SealedShard> seal = read_seal(whole.substr(16, whole.size() - 17));
    ASSERT_TRUE(seal);
    EXPECT_EQ(seal->lines, 2);
    EXPECT_EQ(seal->name.digits, 7);
    EXPECT_EQ(seal->name.shard, 2);
    EXPECT_EQ(seal->name.shards, 3);
    for (const char* earlier :
         {"#sealed format 2 base 10 digits 7 shard 2 of 3 lines 2 fnv1a64 ccb6c8f970eb948a",
          "#sealed base 10 digits 7 shard 2 of 3 lines 2 fnv1a64 ccb6c8f970eb948a"}) {
        const std::optional<SealedShard> read = read_seal(earlier);
        ASSERT_TRUE(read) << earlier;
        EXPECT_EQ(read->name.shard, 2) << earlier;
        EXPECT_EQ(read->lines, 2) << earlier;
    }
    // A seal cut short, one with a word too many and one of a later format are refused whole,
    // rather than read as far as they go.
    for (const char* line : {"1741725", "#sealed format 3 base 10 digits 7", "number of digits :  7",
                             "#sealed format 3 base 10 digits 7 shard 2 of 3 lines 2 fnv1a64 0123 trailing",
                             "#sealed format 4 base 10 digits 7 shard 2 of 3 lines 2 fnv1a64 0123"})
        EXPECT_FALSE(read_seal(line)) << line;
}

TEST(PlanFile, ReadsTheRunsArgumentsAndItsCounts) {
    Plan plan;
    // The first line carries the run's arguments, the others digits, shards and seconds, so
    // counts[2] comes from "3 2 12". Seconds may be zero or written without a point.
    ASSERT_EQ(read_plan("base 10 1 3 -s 2\n1 2 0.5\n2 2 0.000\n3 2 12\n", plan), "");
    EXPECT_EQ(plan.base, 10);
    ASSERT_EQ(plan.counts.size(), 3u);
    EXPECT_EQ(plan.counts[2].digits, 3);
    EXPECT_EQ(plan.counts[2].shards, 2);
    EXPECT_DOUBLE_EQ(plan.counts[0].shard_seconds, 0.5);
    EXPECT_EQ(plan_header(10, 1, 3, 2), "base 10 1 3 -s 2");
    // A shard count of 0 leaves "-s" out of the header.
    EXPECT_EQ(plan_header(17, 40, 126, 0), "base 17 40 126");

    const struct {
        const char* text;
        const char* problem;
    } broken[] = {
        {"", "it is empty"},
        {"base 10\n", "it plans no digit count"},
        {"base 10\n1 1 0.1", "its last line has no line end"},
        {"base 37\n1 1 0.1\n", "line 1: is not \"base BASE\" with BASE from 2 to 36"},
        {"plan 10\n1 1 0.1\n", "line 1: is not \"base BASE\" with BASE from 2 to 36"},
        {"base 10\n1 1 0.1\n3 1 0.1\n", "line 3: has 3 digits, not the next count, 2"},
        {"base 10\n1 0 0.1\n", "line 2: is not \"DIGITS SHARDS SECONDS\" of base 10"},
        {"base 10\n1 4097 0.1\n", "line 2: is not \"DIGITS SHARDS SECONDS\" of base 10"},
        {"base 10\n61 1 0.1\n", "line 2: is not \"DIGITS SHARDS SECONDS\" of base 10"},
        {"base 10\n1 1\n", "line 2: is not \"DIGITS SHARDS SECONDS\" of base 10"},
        {"base 10\n1 1 -2\n", "line 2: is not \"DIGITS SHARDS SECONDS\" of base 10"},
        {"base 10\n1 1 0.1 more\n", "line 2: is not \"DIGITS SHARDS SECONDS\" of base 10"},
    };
    // plan is reused and may hold what earlier reads left; only the message is checked, not what a
    // failed read leaves in it.
    for (const auto& c : broken) EXPECT_EQ(read_plan(c.text, plan), c.problem) << c.text;
}

TEST(MergeRecord, IsReadBackAsWrittenAndEveryEditIsTold) {
    Plan plan;
    // The plan runs from 5 to 8 digits, so that 8 is a valid next count and 4 and 10 are not.
    ASSERT_EQ(read_plan("base 10\n5 1 0\n6 1 0\n7 1 0\n8 1 0\n", plan), "");
    const MergeRecord record{7, 300, 5, 120, 0x1234abcdULL};
    const std::string text = record_text(record);
    // The first 50 characters end inside the word after the hash, so what follows is not pinned
    // here. The hash is padded to 16 hex digits.
    EXPECT_EQ(text.substr(0, 50), "7 300 from 5 start 120 fnv1a64 000000001234abcd ch");
    const std::optional<MergeRecord> read = parse_record(text, plan);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->next, 7);
    EXPECT_EQ(read->end, 300);
    EXPECT_EQ(read->from, 5);
    EXPECT_EQ(read->start, 120);
    EXPECT_EQ(read->appended, 0x1234abcdULL);

    // An older merge's record, "NEXT END", guards nothing by itself.
    const std::optional<MergeRecord> older = parse_record("6 95\n", plan);
    // With only "6 95" to go by, from takes the value of next and start that of end, so the
    // stretch between them is empty.
    ASSERT_TRUE(older);
    EXPECT_EQ(older->from, 6);
    EXPECT_EQ(older->start, 95);
    EXPECT_TRUE(older->older_form) << "so that the merge checks it against FILE before it trusts it";

    // 8 is still within the plan, so a check of ranges would not tell this edit. The other edit
    // makes the end 100, which also falls below the start, 120.
    std::string next_edited = text;
    next_edited[0] = '8';
    std::string end_edited = text;
    end_edited[2] = '1';
    const MergeRecord past_the_plan{10, 300, 5, 120, 1};
    const MergeRecord start_after_end{7, 300, 5, 301, 1};
    // The last two come from record_text itself, so their text is intact and only their values can
    // refuse them: 10 lies beyond the plan, and start 301 beyond end 300. "4 95" has the older
    // form but a count below the plan's first, and "7" lacks its end.
    for (const std::string& damaged :
         {next_edited, end_edited, text.substr(0, text.size() - 1), text + "x\n", std::string("7\n"),
          std::string("4 95\n"), std::string(""), record_text(past_the_plan), record_text(start_after_end)})
        EXPECT_FALSE(parse_record(damaged, plan)) << damaged;
}

}  // namespace
