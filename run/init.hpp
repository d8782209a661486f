// The start of every run: the work directory made, or taken up when it is this run's, and
// refused when it is anything else.
#pragma once

#include <string>

#include "run/work_directory.hpp"
#include "search/cost/cost_plan.hpp"

struct InitRequest {
    std::string program;    // the name its messages start with
    std::string directory;  // made with its parents when missing
    int base = 0;
    int first = 0;  // 1 <= first <= last
    int last = 0;   // may lie past the base's last count
    PlanRules rules;
};

// The outcomes of init_work_directory, which are also the program's status.
inline constexpr int init_ready = 0;
inline constexpr int init_failed = 1;
inline constexpr int init_refused = 2;
inline constexpr int init_nothing_to_search = 3;

// Readies the work directory for the run: a new or empty one gets its plan (the run's arguments
// and the cut of its counts), its id and its folders; one whose plan is this run's is taken as it
// is, its plan kept, and cleared of the temporaries of writers that have ended; any other is
// refused and left as it is. Says why on standard error when it is not ready. Makes nothing when
// first lies past the base's last count.
int init_work_directory(const InitRequest& request);

// Whether the entry of a work directory's top folder is one of the run's own, of its kind (a
// temporary one among them).
bool is_run_entry(const FolderEntry& entry);
