// Whole writes and reads on a file descriptor: each goes on after a partial or interrupted step,
// so that every program that writes or reads a file whole does it through one loop.
#pragma once

#include <cstddef>
#include <string_view>

// Writes all of bytes to file; returns how many of them got in. When not all did, errno tells
// why, or is 0 when the file took no more. Safe in a signal handler.
std::size_t write_all(int file, std::string_view bytes);

// Reads from file into the size bytes at buffer until they are full or the file ends; returns
// how many it read. An error ends it early, with errno set.
std::size_t read_all(int file, char* buffer, std::size_t size);

// Opens /dev/null on each of the standard descriptors 0 to 2 that is closed, so that no file the
// program opens later takes its number and is read or written as standard input or output.
// What it opens fails every read, or every write, as the closed descriptor did.
void reserve_standard_descriptors();
