// The limits every program keeps to: the bases, the digit counts and the shards of a count.
#pragma once

// The bases of the numbers, and the most digits the dialogue asks for.
constexpr int min_base = 2;
constexpr int max_base = 36;
constexpr int max_asked_digit_count = 99;

// The most digits a narcissistic number of any base can have: base 36's last count,
// last_digit_count(36), which a test checks (too long a loop for clang to run while compiling).
// The dialogue asks for digit counts up to max_asked_digit_count; the shard worker goes on to
// each base's last.
constexpr int max_digit_count = 333;

// The most shards a digit count is cut into.
constexpr int max_shards = 4096;

// The most cores a plan is cut for: far more than any cluster a run of a base needs.
constexpr int max_cores = 1000000;

// The most jobs at a time that a launcher runs on one machine.
constexpr int max_jobs = 9999;
