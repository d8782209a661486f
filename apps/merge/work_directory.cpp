/*
 * Reads, replaces and removes files of one directory through the descriptor opened at
 * construction, so later calls keep to that directory even if its name is moved. Callers check
 * is_open() first; lock() takes a flock on plan that lasts until the destructor closes its
 * descriptor. A failure leaves its reason in problem_, which read() clears on entry while the
 * other methods leave an old text standing on success. Reads walk down the path one directory at a
 * time; writes go to a .new file that is renamed into place.
 */
#include "apps/merge/work_directory.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/io.hpp"

WorkDirectory::WorkDirectory(const std::string& name) {
    directory_ = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0) problem_ = "cannot open the work directory '" + name + "': " + std::strerror(errno);
}

WorkDirectory::~WorkDirectory() {
    if (lock_ >= 0) ::close(lock_);
    if (directory_ >= 0) ::close(directory_);
}

bool WorkDirectory::lock() {
    lock_ = ::openat(directory_, "plan", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A signal that interrupts the wait sets status back to 0 and tries again; any other failure
    // leaves it nonzero and ends the loop.
    int status = lock_ < 0 ? -1 : 0;
    while (status == 0 && (status = ::flock(lock_, LOCK_EX)) != 0 && errno == EINTR) status = 0;
    if (status != 0) problem_ = std::string("cannot lock its plan: ") + std::strerror(errno);
    return status == 0;
}

std::optional<std::string> WorkDirectory::read(const std::string& path, bool& missing,
                                               std::size_t most_bytes) {
    missing = false;
    // The return at the end judges success by problem_ being empty, so a text left by an earlier
    // call would turn a good read into a failure.
    problem_.clear();
    // Each step of the path is opened without following a link: shards/ may be one as well.
    int parent = directory_;
    std::size_t start = 0;
    // For "shards/41.3" one pass opens "shards" and moves start to 7, leaving "41.3" to be opened
    // as the file.
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        const int next = ::openat(parent, path.substr(start, slash - start).c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Kept before the close below, which may change errno.
        const int error = errno;
        if (parent != directory_) ::close(parent);
        if (next < 0) {
            missing = error == ENOENT;
            problem_ = path.substr(0, slash) + " is no directory of its own: " + std::strerror(error);
            return std::nullopt;
        }
        parent = next;
    }
    // O_NONBLOCK: a FIFO planted under the name must not hold the merge up.
    const int file = ::openat(parent, path.c_str() + start, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    if (parent != directory_) ::close(parent);
    if (file < 0) {
        missing = error == ENOENT;
        problem_ = error == ELOOP ? "it is a symbolic link" : std::strerror(error);
        return std::nullopt;
    }
    struct stat status {};
    std::string text;
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem_ = "it is no regular file";
    } else if (static_cast<std::size_t>(status.st_size) > most_bytes) {
        problem_ = "it is larger than any such file can be";
    } else {
        // A 10-byte file gets an 11-byte buffer: 11 bytes read mean it grew since fstat, 9 that it
        // shrank.
        text.resize(static_cast<std::size_t>(status.st_size) + 1);
        const std::size_t got = read_all(file, text.data(), text.size());
        // One byte more was asked for than the file holds, to see that it holds no more.
        if (got == text.size() || got != static_cast<std::size_t>(status.st_size))
            problem_ = "it changed while it was read";
        text.resize(got);
    }
    ::close(file);
    if (problem_.empty()) return text;
    return std::nullopt;
}

bool WorkDirectory::replace(const std::string& name, const std::string& text) {
    const std::string fresh = name + ".new";
    // A file left by a run broken off, or planted, is removed rather than opened.
    if (::unlinkat(directory_, fresh.c_str(), 0) != 0 && errno != ENOENT) {
        problem_ = "cannot remove '" + fresh + "': " + std::strerror(errno);
        return false;
    }
    // O_EXCL makes the open fail if the name has reappeared since the unlink, so the text only
    // goes into a file made here.
    const int file =
        ::openat(directory_, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // The data is synced before the rename, so the name never points to unwritten text after a
    // crash; EINVAL is let through because some file systems cannot sync.
    bool done = file >= 0 && write_all(file, text) == text.size() && (::fsync(file) == 0 || errno == EINVAL);
    const int error = errno;
    if (file >= 0 && ::close(file) != 0 && done) done = false;
    if (done && ::renameat(directory_, fresh.c_str(), directory_, name.c_str()) == 0) {
        // The rename itself on disk too, where the file system allows.
        ::fsync(directory_);
        return true;
    }
    problem_ = "cannot write '" + name + "': " + std::strerror(done ? errno : error);
    // Only a file this call created is cleared away.
    if (file >= 0) ::unlinkat(directory_, fresh.c_str(), 0);
    return false;
}

bool WorkDirectory::remove(const std::string& name) {
    if (::unlinkat(directory_, name.c_str(), 0) != 0 && errno != ENOENT) {
        problem_ = "cannot remove '" + name + "': " + std::strerror(errno);
        return false;
    }
    ::fsync(directory_);
    return true;
}
