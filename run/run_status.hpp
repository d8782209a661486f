// Where a run stands, read from its work directory alone: the counts written, the shards done
// and left, and the CPU seconds that the plan expects of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct RunStatus {
    int base = 0;
    int counts = 0;          // of the plan
    int counts_written = 0;  // to FILE, by the merges
    long numbers = -1;       // the numbers of the counts written; -1 when not counted
    int shards = 0;
    int shards_done = 0;
    double seconds = 0;       // the CPU seconds the plan expects of all its shards
    double seconds_done = 0;  // of the shards done
};

// Reads the status of the work directory; with numbers, also counts the numbers written, which
// reads every shard written. Nothing, with problem set, when it is no readable work directory.
std::optional<RunStatus> read_run_status(const std::string& directory, bool numbers, std::string& problem);

// "base 15: 3 of 10 counts written, 57 numbers, 40 of 824 shards done": with the numbers when
// they were counted, then with elapsed (>= 0) the time as M:SS or H:MM:SS, and with
// seconds_done_before (>= 0), the CPU seconds expected of the shards done when the run started,
// an estimate of the time left while shards are left.
std::string status_line(const RunStatus& status, long elapsed, double seconds_done_before);

// The same line cut into the parts that a status line on a terminal leaves out from the last, as
// the terminal narrows.
std::vector<std::string> status_parts(const RunStatus& status, long elapsed, double seconds_done_before);
