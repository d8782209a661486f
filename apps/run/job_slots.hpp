// How many jobs GNU parallel runs at a time for a launcher: what its plan is cut for, and what
// its time left is spread over.
#pragma once

#include <string_view>

// The jobs at a time over logins, GNU parallel's --sshlogin list (":" alone for this machine): N
// for each login given as N/LOGIN, and jobs, or with jobs 0 this machine's cores, for each other
// one.
int job_slots(std::string_view logins, int jobs);
