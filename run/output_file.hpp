// FILE as the merge writes it: opened for appending without waiting for a FIFO's reader, and,
// when it is a regular file, measured, compared and cut back, so that the merge appends only
// where its own last write ended and takes off nothing but its own bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/descriptor.hpp"

class OutputFile {
  public:
    // Opens the file of that name for appending, made when it is missing; an empty name is
    // standard output. On failure problem() says why.
    explicit OutputFile(const std::string& name);

    bool is_open() const { return file_ >= 0; }
    // Whether it is a regular file, whose size tells where the last write ended.
    bool is_regular() const { return regular_; }
    const std::string& problem() const { return problem_; }

    // Returns the size of a regular file, or -1 with problem() set when it cannot be read.
    long long size();
    // Whether the bytes of a regular file from offset on are exactly text; false when they cannot
    // be read.
    bool holds(long long offset, std::string_view text);
    // Appends text whole; returns false, with problem() set, when not all of it got in (on disk,
    // for a regular file, where the file system allows).
    bool append(std::string_view text);
    // Cuts a regular file back to length; returns whether it could.
    bool cut_to(long long length);

  private:
    Descriptor owned_;  // the named file's; none for standard output
    int file_ = -1;     // owned_'s, or standard output's
    // A second descriptor, open for reading, of the very same regular file.
    Descriptor reader_;
    bool regular_ = false;
    std::string problem_;
};

// Returns the length bytes from offset on of the regular file of that name, opened for reading
// only, never made and never waited on; nothing, with problem set, when it is gone, no regular
// file or too short.
std::optional<std::string> read_file_bytes(const std::string& name, long long offset, long long length,
                                           std::string& problem);

// What keeps the file of that name from being written, or made in its folder when missing, as
// "cannot write to 'NAME': why" or "cannot make 'NAME': why"; empty when nothing does. Nothing is
// opened or made, so that a run can name it before any work is done.
std::string output_file_problem(const std::string& name);
