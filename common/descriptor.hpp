// A file descriptor that owns itself: moved but never copied, closed by its destructor, and
// close-on-exec from the moment it is opened, so that no program started meanwhile inherits it.
// Its reads and writes go on after interrupted and partial steps, through the loops of io.hpp.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "common/io.hpp"

class Descriptor {
  public:
    Descriptor() = default;
    // Takes over descriptor (-1 for none), which is closed with this object.
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    // Closing keeps errno as it was, so that the failure read after the descriptor has gone (or
    // been replaced) is still the one that ended its use.
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // Opens path, relative to the folder open as folder, with flags and O_CLOEXEC, and mode for a
    // file it makes; an interrupted open is tried again. Not open, with errno set, on failure.
    static Descriptor open_at(int folder, const std::string& path, int flags, mode_t mode = 0);
    // The same, relative to the current folder.
    static Descriptor open(const std::string& path, int flags, mode_t mode = 0);

    bool is_open() const { return descriptor_ >= 0; }
    int get() const { return descriptor_; }

    // A second descriptor of the same open file, close-on-exec; not open, with errno set, when
    // there can be none.
    Descriptor duplicate() const;

    // Hands the descriptor over: this object no longer closes it.
    int release();

    // Closes it now. Returns false, with errno set, when the close failed, which may be the first
    // news of a write that did not get to the file. Not tried again after EINTR: the descriptor
    // is closed by then, and its number may be another file's already.
    bool close();

    // Writes all of bytes; returns how many got in (write_all).
    std::size_t write_all(std::string_view bytes) const { return ::write_all(descriptor_, bytes); }
    // Reads until the size bytes at buffer are full or the file ends (read_all).
    std::size_t read_all(char* buffer, std::size_t size) const {
        return ::read_all(descriptor_, buffer, size);
    }

  private:
    int descriptor_ = -1;
};

// Opens the file of that name for appending, made (mode 0666 less the umask) when it is missing.
// A FIFO that nothing reads fails to open, with ENXIO, instead of waiting for a reader for ever;
// once open, a FIFO waits for a slow reader, as a pipe does, rather than losing lines to it. Not
// open, with errno set, on failure.
Descriptor open_for_appending(const std::string& name);

// Opens /dev/null on each of the standard descriptors 0 to 2 that is closed, so that no file the
// program opens later takes its number and is read or written as standard input or output.
// What it opens fails every read, or every write, as the closed descriptor did.
void reserve_standard_descriptors();
