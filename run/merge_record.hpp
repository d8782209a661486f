// The merge's record: where the merges into FILE stand, and what they appended to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/seal.hpp"
#include "run/plan_file.hpp"

// The record of the last merge: the next count to append, and the size of FILE after the last
// append, or -1 when the counts went to an output that is no regular file (a pipe, a terminal,
// /dev/null). Into a regular file it also guards what the merges appended: the counts from `from`
// on, whose lines start at byte `start`, and the checksum of every byte from there to `end`. A
// record of an older merge, "NEXT END" alone, guards nothing: it is read with older_form set, and
// the merge checks FILE against the shards before it trusts it.
struct MergeRecord {
    int next = 0;
    long long end = -1;
    int from = 0;
    long long start = -1;
    std::uint64_t appended = seal_checksum_start;
    bool older_form = false;
};

// The record as written: "NEXT END from FROM start START fnv1a64 HASH check CHECK", CHECK the
// checksum of the text before it, so that a record edited by hand is told from the merge's own.
std::string record_text(const MergeRecord& record);

// Returns the record of text, or nothing when it is damaged or not the merge's own.
std::optional<MergeRecord> parse_record(const std::string& text, const Plan& plan);

// Reads the record of a work directory whose plan is plan: nothing when there is none; sets
// problem when it cannot be read or is damaged.
std::optional<MergeRecord> load_record(WorkDirectory& directory, const Plan& plan, std::string& problem);
