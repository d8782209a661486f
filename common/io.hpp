// Writes and reads on a file descriptor, each going on after a partial or interrupted step, so
// that every program writes and reads through one loop: on a Descriptor (descriptor.hpp) of its
// own, or on one it was given (a standard one, say).
#pragma once

#include <cstddef>
#include <string_view>

// Writes all of bytes to file; returns how many of them got in. When not all did, errno tells
// why, or is 0 when the file took no more. Safe in a signal handler.
std::size_t write_all(int file, std::string_view bytes);

// Reads from file into the size bytes at buffer until they are full or the file ends; returns
// how many it read. An error ends it early, with errno set.
std::size_t read_all(int file, char* buffer, std::size_t size);

// Reads what file has, up to size bytes, into buffer, and reads again when a signal interrupts
// it: returns how many bytes it read, 0 at the end of the file, or -1 with errno set.
long read_some(int file, char* buffer, std::size_t size);
