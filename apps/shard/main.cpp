// The shard worker: searches one shard of one digit count and writes its lines to standard
// output, the count's header line first in shard 1, so that the outputs of shards 1 to SHARDS,
// one after the other, are what the program writes for that count alone, for every count up to
// the last at which the base can have a narcissistic number, which --last prints. With --plan it
// prints how to cut a run of counts into shards. With --sealed the lines end in a seal line
// (common/seal.hpp) for the merge to check.
// Usage: narcissistic-shard [--sealed] BASE DIGITS SHARD SHARDS
//        narcissistic-shard --last BASE
//        narcissistic-shard --plan [-s SHARDS] [-m MIN_SECONDS] BASE FIRST LAST
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/line_forms.hpp"
#include "search/cost/cost_plan.hpp"
#include "common/last_digit_count.hpp"
#include "search/split/shards.hpp"
#include "search/tables.hpp"
#include "common/seal.hpp"
#include "common/version.hpp"

namespace {

const char* program_name = "narcissistic-shard";

// Prints the usage to stream and ends the run with status.
[[noreturn]] void usage(std::FILE* stream = stderr, int status = 2) {
    std::fprintf(stream, "usage: %s [--sealed] BASE DIGITS SHARD SHARDS   (1 <= SHARD <= SHARDS <= %d)\n",
                 program_name, max_shards);
    std::fprintf(stream, "       %s --last BASE\n", program_name);
    std::fprintf(stream, "       %s --plan [-s SHARDS] [-m MIN_SECONDS] BASE FIRST LAST\n", program_name);
    std::fprintf(stream, "       %s --help | --version\n", program_name);
    std::exit(status);
}

// Reads text as a decimal number from lowest to highest, digits only; otherwise names the
// argument and what it must be, and ends the run with status 2.
int decimal_argument(const char* name, const char* text, int lowest, int highest) {
    long value = 0;
    bool digits_only = *text != '\0';
    for (const char* c = text; *c != '\0' && digits_only; ++c) {
        digits_only = *c >= '0' && *c <= '9';
        // Capped just past the highest value, so that a long number cannot overflow.
        if (digits_only && value <= highest) value = value * 10 + (*c - '0');
    }
    if (!digits_only || value < lowest || value > highest) {
        std::fprintf(stderr, "%s: %s must be a decimal number from %d to %d, not '%s'\n", program_name, name,
                     lowest, highest, text);
        usage();
    }
    return static_cast<int>(value);
}

// Ends the run with status 1 once standard output has failed.
[[noreturn]] void output_failed() {
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program_name, std::strerror(errno));
    std::exit(1);
}

// Writes a line, and takes it into the seal when there is one.
void write_output_line(const char* line, ShardSeal* seal = nullptr) {
    if (std::fputs(line, stdout) == EOF || std::fputc('\n', stdout) == EOF) output_failed();
    if (seal != nullptr) seal->add(line);
}

// Flushes standard output; returns the process status.
int finish_output() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) output_failed();
    return 0;
}

// Prints the last digit count at which the base can have a narcissistic number.
int print_last_count(int base) {
    char line[16];
    std::snprintf(line, sizeof line, "%d", last_digit_count(base));
    write_output_line(line);
    return finish_output();
}

// Prints the plan of a run, a line "DIGITS SHARDS SECONDS" per count: its shards, and the
// expected CPU seconds of each. The arguments are those after --plan.
int print_plan(int argc, char** argv) {
    int shards = 0;
    int min_seconds = 1;
    int i = 0;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        if (std::strcmp(argv[i], "-s") == 0) {
            shards = decimal_argument("SHARDS", argv[i + 1], 1, max_shards);
        } else if (std::strcmp(argv[i], "-m") == 0) {
            min_seconds = decimal_argument("MIN_SECONDS", argv[i + 1], 0, 86400);
        } else {
            std::fprintf(stderr, "%s: unknown option '%s'\n", program_name, argv[i]);
            usage();
        }
    }
    if (argc - i != 3) usage();
    const int base = decimal_argument("BASE", argv[i], min_base, max_base);
    const int first = decimal_argument("FIRST", argv[i + 1], 1, last_digit_count(base));
    const int last = decimal_argument("LAST", argv[i + 2], first, 1000000);
    for (const PlannedCount& count : plan_counts(base, first, last, shards, min_seconds)) {
        char line[400];
        std::snprintf(line, sizeof line, "%d %d %.3f", count.digits, count.shards, count.shard_seconds);
        write_output_line(line);
    }
    return finish_output();
}

int search_one_shard(DigitCountTables& tables, int base, int digits, int shard, int shards, bool sealed) {
    ShardSeal seal({base, digits, shard, shards});
    ShardSeal* const sealing = sealed ? &seal : nullptr;
    // A count that no number of the base reaches gets no lines at all, as in the program.
    if (begin_digit_count(tables, base, digits)) {
        if (shard == 1) write_output_line(header_line(digits).c_str(), sealing);
        SearchWalk walk;
        walk.results = [sealing](const char* line) { write_output_line(line, sealing); };
        search_shard(tables, walk, shard, shards);
    }
    if (sealed) write_output_line(seal.line().c_str());
    return finish_output();
}

}  // namespace

int main(int argc, char** argv) {
    // About a megabyte of tables: too much for the stack.
    const auto tables = std::make_unique<DigitCountTables>();
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))
        usage(stdout, 0);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", program_name, narcissistic_version);
        return finish_output();
    }
    if (argc == 3 && std::strcmp(argv[1], "--last") == 0)
        return print_last_count(decimal_argument("BASE", argv[2], min_base, max_base));
    if (argc >= 2 && std::strcmp(argv[1], "--plan") == 0) return print_plan(argc - 2, argv + 2);
    const bool sealed = argc > 1 && std::strcmp(argv[1], "--sealed") == 0;
    char** const arguments = sealed ? argv + 1 : argv;
    if (argc - (sealed ? 1 : 0) != 5) usage();
    const int base = decimal_argument("BASE", arguments[1], min_base, max_base);
    const int digits = decimal_argument("DIGITS", arguments[2], 1, last_digit_count(base));
    const int shards = decimal_argument("SHARDS", arguments[4], 1, max_shards);
    const int shard = decimal_argument("SHARD", arguments[3], 1, shards);
    return search_one_shard(*tables, base, digits, shard, shards, sealed);
}
