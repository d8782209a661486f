#include "run/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "common/io.hpp"

OutputFile::OutputFile(const std::string& name) {
    // A FIFO whose reader has gone, or a file grown to the size limit, makes a write fail with a
    // message rather than end the merge in silence. Standard output keeps SIGPIPE, so that a merge
    // whose own reader goes ends as a filter's does.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!name.empty()) std::signal(SIGPIPE, SIG_IGN);
    if (name.empty()) {
        file_ = STDOUT_FILENO;
    } else {
        // O_NONBLOCK: a FIFO without a reader fails to open instead of waiting for one for ever.
        file_ = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (file_ < 0) {
            problem_ = errno == ENXIO ? std::string("it is a FIFO that nothing reads") : std::strerror(errno);
            return;
        }
        owned_ = true;
        // Once open, a FIFO waits for a slow reader, as a pipe does, rather than losing lines to it.
        const int flags = ::fcntl(file_, F_GETFL);
        if (flags >= 0) ::fcntl(file_, F_SETFL, flags & ~O_NONBLOCK);
    }
    // Standard output may not be open for appending, so its size tells nothing of where a write
    // lands: it is written as a pipe is, never measured or cut.
    struct stat status {};
    regular_ = owned_ && ::fstat(file_, &status) == 0 && S_ISREG(status.st_mode);
    // Its bytes are compared through a second descriptor, open for reading, of the very same file.
    if (regular_) {
        reader_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat read_status {};
        if (reader_ >= 0 && (::fstat(reader_, &read_status) != 0 || read_status.st_dev != status.st_dev ||
                             read_status.st_ino != status.st_ino)) {
            ::close(reader_);
            reader_ = -1;
        }
    }
}

OutputFile::~OutputFile() {
    if (reader_ >= 0) ::close(reader_);
    if (owned_) ::close(file_);
}

long long OutputFile::size() {
    struct stat status {};
    if (::fstat(file_, &status) == 0) return status.st_size;
    problem_ = std::strerror(errno);
    return -1;
}

bool OutputFile::holds(long long offset, std::string_view text) {
    if (reader_ < 0) return false;
    std::vector<char> bytes(text.size());
    return ::lseek(reader_, offset, SEEK_SET) == offset &&
           read_all(reader_, bytes.data(), bytes.size()) == bytes.size() &&
           text == std::string_view(bytes.data(), bytes.size());
}

bool OutputFile::append(std::string_view text) {
    if (write_all(file_, text) < text.size()) {
        problem_ = errno == EPIPE ? std::string("its reader has gone")
                   : errno == 0   ? std::string("it takes no more")
                                  : std::strerror(errno);
        return false;
    }
    if (regular_ && ::fsync(file_) != 0 && errno != EINVAL) {
        problem_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool OutputFile::cut_to(long long length) { return regular_ && ::ftruncate(file_, length) == 0; }

std::optional<std::string> read_file_bytes(const std::string& name, long long offset, long long length,
                                           std::string& problem) {
    const int file = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        problem = errno == ENOENT ? std::string("it is gone") : std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    std::optional<std::string> bytes;
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "it is no longer a regular file";
    } else if (status.st_size < offset + length) {
        problem = "it is shorter than the lines the merges appended to it";
    } else {
        bytes.emplace(static_cast<std::size_t>(length), '\0');
        if (::lseek(file, offset, SEEK_SET) != offset ||
            read_all(file, bytes->data(), bytes->size()) != bytes->size()) {
            problem = std::strerror(errno);
            bytes.reset();
        }
    }
    ::close(file);
    return bytes;
}
