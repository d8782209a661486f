// FILE as the merge writes it: opened once, appended to whole, and where it is a regular file,
// measured, compared byte for byte and cut back.
#include "run/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

OutputFile::OutputFile(const std::string& name) {
    // A write to a FIFO whose reader has gone, or to a file grown to the size limit, fails with a
    // message rather than ending the merge in silence. Standard output keeps SIGPIPE, so that a
    // merge whose own reader goes ends as a filter's does.
    std::signal(SIGXFSZ, SIG_IGN);
    if (name.empty()) {
        file_ = STDOUT_FILENO;
        return;
    }
    std::signal(SIGPIPE, SIG_IGN);
    owned_ = open_for_appending(name);
    if (!owned_.is_open()) {
        problem_ = errno == ENXIO ? std::string("it is a FIFO that nothing reads") : std::strerror(errno);
        return;
    }
    file_ = owned_.get();
    // Standard output may not be open for appending, so its size tells nothing of where a write
    // lands: it is written as a pipe is, never measured or cut.
    struct stat status {};
    regular_ = ::fstat(file_, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular_) return;
    reader_ = Descriptor::open(name, O_RDONLY | O_NONBLOCK);
    struct stat read_status {};
    if (reader_.is_open() && (::fstat(reader_.get(), &read_status) != 0 ||
                              read_status.st_dev != status.st_dev || read_status.st_ino != status.st_ino))
        reader_ = Descriptor();
}

long long OutputFile::size() {
    struct stat status {};
    if (::fstat(file_, &status) == 0) return status.st_size;
    problem_ = std::strerror(errno);
    return -1;
}

bool OutputFile::holds(long long offset, std::string_view text) {
    if (!reader_.is_open()) return false;
    std::vector<char> bytes(text.size());
    return ::lseek(reader_.get(), offset, SEEK_SET) == offset &&
           reader_.read_all(bytes.data(), bytes.size()) == bytes.size() &&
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
    const Descriptor file = Descriptor::open(name, O_RDONLY | O_NONBLOCK);
    if (!file.is_open()) {
        problem = errno == ENOENT ? std::string("it is gone") : std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "it is no longer a regular file";
        return std::nullopt;
    }
    if (status.st_size < offset + length) {
        problem = "it is shorter than the lines the merges appended to it";
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (::lseek(file.get(), offset, SEEK_SET) != offset ||
        file.read_all(bytes.data(), bytes.size()) != bytes.size()) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    return bytes;
}

std::string output_file_problem(const std::string& name) {
    if (struct stat status{}; ::stat(name.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return "cannot write to '" + name + "': " + std::strerror(EISDIR);
        return ::access(name.c_str(), W_OK) == 0 ? std::string()
                                                 : "cannot write to '" + name + "': " + std::strerror(errno);
    }
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    if (::access(folder.c_str(), W_OK) == 0) return {};
    return "cannot make '" + name + "': " + (errno == ENOENT ? "no such directory" : std::strerror(errno));
}
