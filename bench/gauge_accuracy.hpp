// How closely the share that the status line shows follows the time a digit count takes.
#pragma once

// Searches the count of the base (1 <= n <= last_digit_count(base)) once as the program does
// without a status line, then once with the gauge read every 4096 nodes, and prints the share
// shown at a quarter, a half and three quarters of that run's time, and both times.
void print_gauge_accuracy(int base, int n);
