// SBATCH_ARGS read as sbatch reads them: every spelling of the options the Slurm tool sets itself
// is refused, whatever sbatch's table cannot tell is refused too, and the partition is the last
// one given, in any spelling.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run/slurm/sbatch_arguments.hpp"

namespace {

struct Case {
    std::vector<std::string> words;
    // What the refusal holds after "SBATCH_ARGS must not ", or empty when the words pass.
    std::string refused;
    std::optional<std::string> partition = std::nullopt;
};

const std::string own =
    ": tool sets the array, its logs, its folder, its wait, its command and sbatch's parsable "
    "output itself";

TEST(SbatchArguments, OwnOptionsAreRefusedInEverySpelling) {
    const Case cases[] = {
        {{"--array=1-2"}, "hold '--array=1-2'" + own},
        {{"-a1"}, "hold '-a1'" + own},
        {{"--arr=3"}, "hold '--arr=3' (read as --array)" + own},
        {{"-Ha0-1"}, "hold '-Ha0-1' (read as --array)" + own},
        {{"-vo/victim"}, "hold '-vo/victim' (read as --output)" + own},
        {{"--out", "x"}, "hold '--out' (read as --output)" + own},
        {{"--outp=x"}, "hold '--outp=x' (read as --output)" + own},
        {{"-e", "e.log"}, "hold '-e'" + own},
        {{"--er=x"}, "hold '--er=x' (read as --error)" + own},
        {{"-HD", "dir"}, "hold '-HD' (read as --chdir)" + own},
        {{"--chd=/"}, "hold '--chd=/' (read as --chdir)" + own},
        {{"-HW"}, "hold '-HW' (read as --wait)" + own},
        {{"-QsW"}, "hold '-QsW' (read as --wait)" + own},
        // A whole name is taken before the longer names it starts (--wait-all-nodes).
        {{"--wait"}, "hold '--wait'" + own},
        {{"--wait=1"}, "hold '--wait=1'" + own},
        {{"--wrap=true"}, "hold '--wrap=true'" + own},
        {{"--wr", "true"}, "hold '--wr' (read as --wrap)" + own},
        {{"--parsable"}, "hold '--parsable'" + own},
        {{"--pars"}, "hold '--pars' (read as --parsable)" + own},
        // After values that look like options, and with one missing: still refused as the tool's.
        {{"--time", "-W", "-J", "x", "-Dd"}, "hold '-Dd'" + own},
        {{"--hold", "--output"}, "hold '--output'" + own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(read_sbatch_arguments(c.words, "tool").refusal, "SBATCH_ARGS must not " + c.refused);
    }
}

TEST(SbatchArguments, WhatTheTableCannotTellIsRefused) {
    const Case cases[] = {
        {{"--w"},
         "hold '--w': it starts more than one option of sbatch: --wait, --wait-all-nodes, --wckey, --wrap"},
        {{"--pa=x"}, "hold '--pa=x': it starts more than one option of sbatch: --parsable, --partition"},
        {{"--frob"}, "hold '--frob': sbatch has no option --frob"},
        {{"--=x"}, "hold '--=x': sbatch has no option --"},
        {{"-Hy"}, "hold '-Hy': sbatch has no option -y"},
        {{"--hold=1"}, "hold '--hold=1': --hold takes no value"},
        {{"-Ht"}, "end in '-Ht': --time wants a value"},
        {{"--", "-W"},
         "hold '--': sbatch takes what follows it for a script and its arguments, and tool submits no "
         "script"},
        // An optional value is taken only attached: the next word would be the script.
        {{"--nice", "5"},
         "hold '5': it is no option of sbatch nor an option's value, so sbatch would take it for a "
         "script or its arguments, and tool submits no script"},
        {{"-k", "job.sh", "-W"},
         "hold 'job.sh': it is no option of sbatch nor an option's value, so sbatch would take "
         "it for a script or its arguments, and tool submits no script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(read_sbatch_arguments(c.words, "tool").refusal, "SBATCH_ARGS must not " + c.refused);
    }
    for (const char* word : {"-", "", ":", "---W"})
        EXPECT_NE(read_sbatch_arguments({word}, "tool").refusal, "") << word;
}

TEST(SbatchArguments, OthersPassAndTheLastPartitionGivenCounts) {
    const Case cases[] = {
        {{}, ""},
        {{"--hold", "--time=10", "-t", "5", "-Hvt5", "--mem-per-cpu", "2G", "--exclusive=user", "-koff"}, ""},
        // Values that look like the tool's options are values.
        {{"-J", "--wrap", "--comment", "-W", "--time=-o"}, ""},
        {{"-J", "-p"}, ""},
        {{"-p", "a", "--partition=b"}, "", "b"},
        {{"--part", "c", "-Q"}, "", "c"},
        {{"-Hpdebug"}, "", "debug"},
        {{"--partit=x", "-py"}, "", "y"},
        {{"-p", "--hold"}, "", "--hold"},
        {{"-p", "a", "--partition="}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const SbatchArguments read = read_sbatch_arguments(c.words, "tool");
        EXPECT_EQ(read.refusal, "");
        EXPECT_EQ(read.partition, c.partition);
    }
}

}  // namespace
