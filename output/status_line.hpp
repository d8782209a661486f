// A status line on standard error that shows how far a long search has come, drawn only when
// standard error is a terminal and the program is in its foreground, redrawn in place a few times
// a second while nothing else writes there, never wider than one row of the terminal.
#pragma once

// Turns the status line on when standard error is a terminal, and makes every signal that stops
// or ends the program take it off the screen first; it comes back once the program goes on.
// Returns whether it is on.
bool start_status_line(int base);

// Starts the clock of a new digit count; the line shows it from the next show_status on.
void status_begin_digit_count(int digit_count);

// Like show_status, for a digit count searched to its end.
void status_end_digit_count();

// Redraws the line with the share of the current digit count searched, unless it was drawn less
// than a fifth of a second ago and neither a stop nor a change of the terminal's size came since.
// It stays off the screen while lines of output or changes of size keep coming, until they have
// paused for a few tenths of a second, and while the program is not in the terminal's foreground.
void show_status(double fraction);

// Takes the line off the screen before a line goes to standard output, which may reach the same
// terminal through a pipe, and keeps it off until output has paused, so that the reader of the
// pipe gets the row first.
void status_make_way();

// Takes the line off the screen for good.
void stop_status_line();
