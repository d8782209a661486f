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

// How fast the jobs of a run under GNU parallel go, from its job log: what the jobs that ended
// well since the run started took, what the plan expected of them, and the jobs at a time.
struct RunPace {
    int slots = 0;
    double job_seconds = 0;
    double planned_seconds = 0;
};

// Reads the pace of the run of the work directory that started at the time started (seconds
// since the epoch) with slots jobs at a time. Nothing when no job has ended yet, or there is no
// job log.
std::optional<RunPace> read_run_pace(const std::string& directory, double started, int slots);

// The seconds left of a run elapsed seconds in, with the plan's expected seconds of its shards not
// done: those seconds, scaled by how the jobs that have ended compare with what the plan expected
// of them, less what the jobs still going have done already (the slots' time that the ended jobs
// do not account for), spread over the slots.
double seconds_left(const RunStatus& status, const RunPace& pace, long elapsed);

// Reads the status of the work directory; with numbers, also counts the numbers written, which
// reads every shard written. Nothing, with problem set, when it is no readable work directory.
std::optional<RunStatus> read_run_status(const std::string& directory, bool numbers, std::string& problem);

// "base 15: 3 of 10 counts written, 57 numbers, 40 of 824 shards done": with the numbers when
// they were counted, then with elapsed (>= 0) the time as M:SS or H:MM:SS, and with
// seconds_done_before (>= 0), the CPU seconds expected of the shards done when the run started,
// an estimate of the time left while shards are left.
// With pace, the time left is seconds_left's.
std::string status_line(const RunStatus& status, long elapsed, double seconds_done_before,
                        const RunPace* pace = nullptr);

// The same line cut into the parts that a status line on a terminal leaves out from the last, as
// the terminal narrows.
std::vector<std::string> status_parts(const RunStatus& status, long elapsed, double seconds_done_before,
                                      const RunPace* pace = nullptr);
