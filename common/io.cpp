// The loops that write and read a descriptor.
#include "common/io.hpp"

#include <unistd.h>

#include <cerrno>

std::size_t write_all(int file, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(file, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        // A zero return need not set errno, which may still hold EINTR from an earlier retry, so
        // it is cleared to tell a full stop from an error.
        if (written == 0) errno = 0;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    return done;
}

long read_some(int file, char* buffer, std::size_t size) {
    ssize_t got = 0;
    do {
        got = ::read(file, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

std::size_t read_all(int file, char* buffer, std::size_t size) {
    std::size_t done = 0;
    // Testing done first avoids asking for 0 bytes; end of file and an error both stop the loop,
    // keeping the count so far.
    for (long got = 0; done < size && (got = read_some(file, buffer + done, size - done)) > 0;)
        done += static_cast<std::size_t>(got);
    return done;
}
