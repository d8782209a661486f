// The end of a work directory that no run is to resume: removed whole, once no other run has it.
#pragma once

#include <string>

// Makes a new empty folder for a work directory in the folder for temporary files (TMPDIR, or
// /tmp); returns its path, or an empty string, with problem set, when it cannot.
std::string make_temporary_directory(std::string& problem);

// Removes the work directory of that name and everything in it, never through a link, once it has
// the directory's lock; one that holds anything that is not the run's is refused and left as it
// is. One already gone is no failure. Returns an empty string when it is removed, otherwise what
// is wrong.
std::string remove_work_directory(const std::string& name);
