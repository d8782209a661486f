#include "run/work_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "common/io.hpp"
#include "run/plan_file.hpp"

namespace {

constexpr std::size_t temporary_suffix = 6;  // ".XXXXXX"

// A name that no file of the folder is likely to have: ".NAME.XXXXXX".
std::string temporary_name(const std::string& leaf) {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = "." + leaf + ".";
    for (std::size_t i = 0; i < temporary_suffix; ++i) name += letters[random() % (sizeof letters - 1)];
    return name;
}

// Puts the folder's own changes (a rename, a removal, a new entry) on disk, where the file
// system allows; returns 0, or the errno of the failure.
int sync_folder(int folder) { return ::fsync(folder) == 0 || errno == EINVAL ? 0 : errno; }

}  // namespace

bool is_temporary_name(std::string_view name) {
    return name.size() > temporary_suffix + 2 && name.front() == '.' &&
           name[name.size() - temporary_suffix - 1] == '.';
}

WorkDirectory::WorkDirectory(const std::string& name) {
    directory_ = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0) problem_ = "cannot open the work directory '" + name + "': " + std::strerror(errno);
}

WorkDirectory::~WorkDirectory() {
    // The launcher's descriptor stays open: the lock is the launcher's for the rest of its run.
    if (directory_ >= 0) ::close(directory_);
}

namespace {

// The descriptor that the launcher names in lock_variable, when it is open on the directory
// open as directory; -1 otherwise.
int launchers_descriptor(int directory) {
    const char* const named = std::getenv(lock_variable);
    int descriptor = -1;
    if (named == nullptr || !read_number(std::string_view(named), 0, INT_MAX, descriptor)) return -1;
    struct stat theirs {};
    struct stat ours {};
    if (::fstat(descriptor, &theirs) != 0 || ::fstat(directory, &ours) != 0 || theirs.st_dev != ours.st_dev ||
        theirs.st_ino != ours.st_ino)
        return -1;
    // Nothing this program starts is to hold it.
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    return descriptor;
}

// The longest an exclusive lock waits for a writer that holds it a moment: a task storing its
// shard, a merge.
constexpr auto lock_patience = std::chrono::seconds(2);

}  // namespace

bool WorkDirectory::lock(Lock kind) {
    const int launchers = launchers_descriptor(directory_);
    // A shared lock inside the launcher's run is the launcher's own, already held.
    if (launchers >= 0 && kind == Lock::shared) return lock_ = launchers, true;
    const int held = launchers >= 0 ? launchers : directory_;
    const auto deadline = std::chrono::steady_clock::now() + lock_patience;
    const int operation = kind == Lock::shared ? LOCK_SH : LOCK_EX | LOCK_NB;
    int error = 0;
    while ((error = ::flock(held, operation) == 0 ? 0 : errno) == EINTR ||
           (error == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline))
        if (error == EWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (error != 0) {
        problem_ = error == EWOULDBLOCK ? std::string("it is in use by another run")
                                        : std::string("cannot lock it: ") + std::strerror(error);
        return false;
    }
    if (launchers >= 0) lock_ = launchers;
    return true;
}

int WorkDirectory::open_parent(const std::string& path, std::string& leaf, bool& missing) {
    missing = false;
    int parent = directory_;
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        const int next = ::openat(parent, path.substr(start, slash - start).c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        close_parent(parent);
        if (next < 0) {
            missing = error == ENOENT;
            problem_ = path.substr(0, slash) + " is no directory of its own: " + std::strerror(error);
            return -1;
        }
        parent = next;
    }
    leaf = path.substr(start);
    return parent;
}

void WorkDirectory::close_parent(int parent) const {
    if (parent != directory_) ::close(parent);
}

std::optional<std::string> WorkDirectory::read(const std::string& path, bool& missing,
                                               std::size_t most_bytes) {
    problem_.clear();
    std::string leaf;
    const int parent = open_parent(path, leaf, missing);
    if (parent < 0) return std::nullopt;
    // O_NONBLOCK: a FIFO planted under the name must not hold the run up.
    const int file = ::openat(parent, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    close_parent(parent);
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

bool WorkDirectory::holds_file(const std::string& path) {
    std::string leaf;
    bool missing = false;
    const int parent = open_parent(path, leaf, missing);
    if (parent < 0) return false;
    struct stat status {};
    const bool file = ::fstatat(parent, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
    close_parent(parent);
    return file;
}

bool WorkDirectory::replace(const std::string& path, std::string_view text) {
    problem_.clear();
    std::string leaf;
    bool missing = false;
    const int parent = open_parent(path, leaf, missing);
    if (parent < 0) return false;
    // The temporary is locked while it is written, so that a cleaner tells it from one left by a
    // writer that has ended; one unlinked by a cleaner before it was locked is made again.
    std::string fresh;
    int file = -1;
    for (int tries = 0; file < 0 && tries < 100; ++tries) {
        fresh = temporary_name(leaf);
        file = ::openat(parent, fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file < 0 && errno != EEXIST) break;
        struct stat status {};
        if (file >= 0 && (::flock(file, LOCK_EX) != 0 || ::fstat(file, &status) != 0 || status.st_nlink == 0)) {
            ::close(file);
            file = -1;
        }
    }
    bool done = file >= 0 && write_all(file, text) == text.size() && (::fsync(file) == 0 || errno == EINVAL);
    int error = errno;
    if (done && ::renameat(parent, fresh.c_str(), parent, leaf.c_str()) == 0) {
        // The rename itself on disk too: until it is, a crash may leave the old file.
        if ((error = sync_folder(parent)) != 0) {
            problem_ = "cannot write '" + path + "' on disk: " + std::strerror(error);
            done = false;
        }
    } else {
        if (done) error = errno;
        if (file >= 0) ::unlinkat(parent, fresh.c_str(), 0);
        problem_ = "cannot write '" + path + "': " + std::strerror(error);
        done = false;
    }
    if (file >= 0) ::close(file);
    close_parent(parent);
    return done;
}

bool WorkDirectory::remove(const std::string& path) {
    problem_.clear();
    std::string leaf;
    bool missing = false;
    const int parent = open_parent(path, leaf, missing);
    if (parent < 0) return missing;
    const int error =
        ::unlinkat(parent, leaf.c_str(), 0) == 0 || errno == ENOENT ? sync_folder(parent) : errno;
    const bool done = error == 0;
    if (!done) problem_ = "cannot remove '" + path + "': " + std::strerror(error);
    close_parent(parent);
    return done;
}

bool WorkDirectory::make_folder(const std::string& path, mode_t mode) {
    problem_.clear();
    std::string leaf;
    bool missing = false;
    const int parent = open_parent(path, leaf, missing);
    if (parent < 0) return false;
    bool done = ::mkdirat(parent, leaf.c_str(), mode) == 0;
    const int error = done ? sync_folder(parent) : errno;
    struct stat status {};
    if (done) {
        done = error == 0;
        if (!done) problem_ = "cannot make the folder '" + path + "' on disk: " + std::strerror(error);
    } else if (error == EEXIST && ::fstatat(parent, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(status.st_mode)) {
        done = true;
    } else {
        problem_ = "cannot make the folder '" + path + "': " +
                   (error == EEXIST ? std::string("something else has its name") : std::strerror(error));
    }
    close_parent(parent);
    return done;
}

namespace {

// Removes everything in the folder open as handle, never following a link: a link is removed
// itself, a folder emptied first. Returns 0, or the errno of the first step that failed.
int empty_folder(int handle) {
    DIR* const stream = ::fdopendir(::dup(handle));
    if (stream == nullptr) return errno;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(stream);
    for (const std::string& name : names) {
        struct stat status {};
        if (::fstatat(handle, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode)) {
            const int folder = ::openat(handle, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder < 0) return errno;
            const int error = empty_folder(folder);
            ::close(folder);
            if (error != 0) return error;
            if (::unlinkat(handle, name.c_str(), AT_REMOVEDIR) != 0) return errno;
        } else if (::unlinkat(handle, name.c_str(), 0) != 0 && errno != ENOENT) {
            return errno;
        }
    }
    return 0;
}

}  // namespace

bool WorkDirectory::remove_all(const std::string& path) {
    problem_.clear();
    std::string leaf;
    bool missing = false;
    const int parent = open_parent(path, leaf, missing);
    if (parent < 0) return missing;
    int error = 0;
    const int folder = ::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        error = empty_folder(folder);
        ::close(folder);
        if (error == 0 && ::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) != 0) error = errno;
    } else if (errno == ENOTDIR || errno == ELOOP) {
        // A file, or a link, which is removed itself.
        if (::unlinkat(parent, leaf.c_str(), 0) != 0) error = errno;
    } else {
        error = errno;
    }
    if (error == ENOENT) error = 0;
    if (error == 0) error = sync_folder(parent);
    if (error != 0) problem_ = "cannot remove '" + path + "': " + std::strerror(error);
    close_parent(parent);
    return error == 0;
}

std::optional<std::vector<FolderEntry>> WorkDirectory::list(const std::string& folder, bool& missing) {
    problem_.clear();
    missing = false;
    const int handle = folder.empty() ? ::openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                      : ::openat(directory_, folder.c_str(),
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) {
        missing = errno == ENOENT;
        problem_ = "cannot read '" + folder + "': " + std::strerror(errno);
        return std::nullopt;
    }
    DIR* const stream = ::fdopendir(handle);
    if (stream == nullptr) {
        problem_ = "cannot read '" + folder + "': " + std::strerror(errno);
        ::close(handle);
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        FolderEntry::Kind kind = FolderEntry::Kind::other;
        if (::fstatat(handle, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(status.st_mode)) kind = FolderEntry::Kind::file;
            if (S_ISDIR(status.st_mode)) kind = FolderEntry::Kind::folder;
        }
        entries.push_back({name, kind});
    }
    ::closedir(stream);
    return entries;
}

void WorkDirectory::remove_ended_temporaries(const std::string& folder) {
    bool missing = false;
    const std::optional<std::vector<FolderEntry>> entries = list(folder, missing);
    if (!entries) return;
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    for (const FolderEntry& entry : *entries) {
        if (entry.kind != FolderEntry::Kind::file || !is_temporary_name(entry.name)) continue;
        std::string leaf;
        const int parent = open_parent(prefix + entry.name, leaf, missing);
        if (parent < 0) continue;
        const int file = ::openat(parent, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // A writer that still runs holds its lock.
        if (file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0) ::unlinkat(parent, leaf.c_str(), 0);
        if (file >= 0) ::close(file);
        close_parent(parent);
    }
}
