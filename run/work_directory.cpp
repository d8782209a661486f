// The work directory: every file opened relative to it and never through a link, replaced whole,
// and its lock.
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

#include "common/decimal.hpp"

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

WorkDirectory::WorkDirectory(const std::string& name)
    : directory_(Descriptor::open(name, O_RDONLY | O_DIRECTORY)) {
    if (!directory_.is_open())
        problem_ = "cannot open the work directory '" + name + "': " + std::strerror(errno);
}

namespace {

// The descriptor that the launcher names in lock_variable, when it is open on the directory
// open as directory; -1 otherwise.
int launchers_descriptor(int directory) {
    const char* const named = std::getenv(lock_variable);
    int descriptor = -1;
    // The directory's own descriptor may have the number the variable names, in a process that
    // inherited the variable but not the descriptor (a Slurm task, from the submit's environment).
    if (named == nullptr || !read_decimal(std::string_view(named), 0, INT_MAX, descriptor) ||
        descriptor == directory)
        return -1;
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
    const int launchers = launchers_descriptor(directory_.get());
    // A shared lock inside the launcher's run is the launcher's own, already held.
    if (launchers >= 0 && kind == Lock::shared) return lock_ = launchers, true;
    const int held = launchers >= 0 ? launchers : directory_.get();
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

WorkDirectory::Parent WorkDirectory::open_parent(const std::string& path) {
    problem_.clear();
    Parent parent;
    parent.folder = directory_.duplicate();
    if (!parent.folder.is_open())
        problem_ = std::string("cannot open the work directory again: ") + std::strerror(errno);
    std::size_t start = 0;
    for (std::size_t slash; parent.folder.is_open() && (slash = path.find('/', start)) != std::string::npos;
         start = slash + 1) {
        parent.folder = Descriptor::open_at(parent.folder.get(), path.substr(start, slash - start),
                                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (!parent.folder.is_open()) {
            parent.missing = errno == ENOENT;
            problem_ = path.substr(0, slash) + " is no directory of its own: " + std::strerror(errno);
        }
    }
    parent.leaf = path.substr(start);
    return parent;
}

std::optional<std::string> WorkDirectory::read(const std::string& path, bool& missing,
                                               std::size_t most_bytes) {
    const Parent parent = open_parent(path);
    missing = parent.missing;
    if (!parent.folder.is_open()) return std::nullopt;
    // O_NONBLOCK: a FIFO planted under the name must not hold the run up.
    const Descriptor file =
        Descriptor::open_at(parent.folder.get(), parent.leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!file.is_open()) {
        missing = errno == ENOENT;
        problem_ = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    std::string text;
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        problem_ = "it is no regular file";
    } else if (static_cast<std::size_t>(status.st_size) > most_bytes) {
        problem_ = "it is larger than any such file can be";
    } else {
        text.resize(static_cast<std::size_t>(status.st_size) + 1);
        const std::size_t got = file.read_all(text.data(), text.size());
        // One byte more was asked for than the file holds, to see that it holds no more.
        if (got == text.size() || got != static_cast<std::size_t>(status.st_size))
            problem_ = "it changed while it was read";
        text.resize(got);
    }
    if (problem_.empty()) return text;
    return std::nullopt;
}

bool WorkDirectory::holds_file(const std::string& path) {
    const Parent parent = open_parent(path);
    struct stat status {};
    return parent.folder.is_open() &&
           ::fstatat(parent.folder.get(), parent.leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

bool WorkDirectory::replace(const std::string& path, std::string_view text) {
    const Parent parent = open_parent(path);
    if (!parent.folder.is_open()) return false;
    // The temporary is locked while it is written, so that a cleaner tells it from one left by a
    // writer that has ended; one unlinked by a cleaner before it was locked is made again.
    std::string fresh;
    Descriptor file;
    for (int tries = 0; !file.is_open() && tries < 100; ++tries) {
        fresh = temporary_name(parent.leaf);
        file = Descriptor::open_at(parent.folder.get(), fresh, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (!file.is_open() && errno != EEXIST) break;
        struct stat status {};
        if (file.is_open() &&
            (::flock(file.get(), LOCK_EX) != 0 || ::fstat(file.get(), &status) != 0 || status.st_nlink == 0))
            file = Descriptor();
    }
    bool done = file.is_open() && file.write_all(text) == text.size() &&
                (::fsync(file.get()) == 0 || errno == EINVAL);
    int error = errno;
    if (done &&
        ::renameat(parent.folder.get(), fresh.c_str(), parent.folder.get(), parent.leaf.c_str()) == 0) {
        // The rename itself on disk too: until it is, a crash may leave the old file.
        if ((error = sync_folder(parent.folder.get())) != 0) {
            problem_ = "cannot write '" + path + "' on disk: " + std::strerror(error);
            done = false;
        }
    } else {
        if (done) error = errno;
        if (file.is_open()) ::unlinkat(parent.folder.get(), fresh.c_str(), 0);
        problem_ = "cannot write '" + path + "': " + std::strerror(error);
        done = false;
    }
    return done;
}

bool WorkDirectory::remove(const std::string& path) {
    const Parent parent = open_parent(path);
    if (!parent.folder.is_open()) return parent.missing;
    const int error = ::unlinkat(parent.folder.get(), parent.leaf.c_str(), 0) == 0 || errno == ENOENT
                          ? sync_folder(parent.folder.get())
                          : errno;
    if (error != 0) problem_ = "cannot remove '" + path + "': " + std::strerror(error);
    return error == 0;
}

bool WorkDirectory::make_folder(const std::string& path, mode_t mode) {
    const Parent parent = open_parent(path);
    if (!parent.folder.is_open()) return false;
    bool done = ::mkdirat(parent.folder.get(), parent.leaf.c_str(), mode) == 0;
    const int error = done ? sync_folder(parent.folder.get()) : errno;
    struct stat status {};
    if (done) {
        done = error == 0;
        if (!done) problem_ = "cannot make the folder '" + path + "' on disk: " + std::strerror(error);
    } else if (error == EEXIST &&
               ::fstatat(parent.folder.get(), parent.leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(status.st_mode)) {
        done = true;
    } else {
        problem_ = "cannot make the folder '" + path + "': " +
                   (error == EEXIST ? std::string("something else has its name") : std::strerror(error));
    }
    return done;
}

namespace {

// The names in the folder open as folder, but "." and "..", read through a descriptor of its own
// (the stream takes it over); nothing, with errno set, when it cannot be read.
std::optional<std::vector<std::string>> names_in(const Descriptor& folder) {
    Descriptor own = folder.duplicate();
    DIR* const stream = own.is_open() ? ::fdopendir(own.get()) : nullptr;
    if (stream == nullptr) return std::nullopt;
    own.release();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(stream);
    return names;
}

// Removes everything in the folder open as handle, never following a link: a link is removed
// itself, a folder emptied first. Returns 0, or the errno of the first step that failed.
int empty_folder(const Descriptor& handle) {
    const std::optional<std::vector<std::string>> names = names_in(handle);
    if (!names) return errno;
    for (const std::string& name : *names) {
        struct stat status {};
        if (::fstatat(handle.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(status.st_mode)) {
            const Descriptor folder =
                Descriptor::open_at(handle.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (!folder.is_open()) return errno;
            if (const int error = empty_folder(folder); error != 0) return error;
            if (::unlinkat(handle.get(), name.c_str(), AT_REMOVEDIR) != 0) return errno;
        } else if (::unlinkat(handle.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
            return errno;
        }
    }
    return 0;
}

}  // namespace

bool WorkDirectory::remove_all(const std::string& path) {
    const Parent parent = open_parent(path);
    if (!parent.folder.is_open()) return parent.missing;
    int error = 0;
    if (const Descriptor folder =
            Descriptor::open_at(parent.folder.get(), parent.leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        folder.is_open()) {
        error = empty_folder(folder);
        if (error == 0 && ::unlinkat(parent.folder.get(), parent.leaf.c_str(), AT_REMOVEDIR) != 0)
            error = errno;
    } else if (errno == ENOTDIR || errno == ELOOP) {
        // A file, or a link, which is removed itself.
        if (::unlinkat(parent.folder.get(), parent.leaf.c_str(), 0) != 0) error = errno;
    } else {
        error = errno;
    }
    if (error == ENOENT) error = 0;
    if (error == 0) error = sync_folder(parent.folder.get());
    if (error != 0) problem_ = "cannot remove '" + path + "': " + std::strerror(error);
    return error == 0;
}

std::optional<std::vector<FolderEntry>> WorkDirectory::list(const std::string& folder, bool& missing) {
    problem_.clear();
    missing = false;
    const Descriptor handle = Descriptor::open_at(directory_.get(), folder.empty() ? "." : folder,
                                                  O_RDONLY | O_DIRECTORY | (folder.empty() ? 0 : O_NOFOLLOW));
    const std::optional<std::vector<std::string>> names =
        handle.is_open() ? names_in(handle) : std::optional<std::vector<std::string>>();
    if (!names) {
        missing = !handle.is_open() && errno == ENOENT;
        problem_ = "cannot read '" + folder + "': " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    for (const std::string& name : *names) {
        struct stat status {};
        FolderEntry::Kind kind = FolderEntry::Kind::other;
        if (::fstatat(handle.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(status.st_mode)) kind = FolderEntry::Kind::file;
            if (S_ISDIR(status.st_mode)) kind = FolderEntry::Kind::folder;
        }
        entries.push_back({name, kind});
    }
    return entries;
}

void WorkDirectory::remove_ended_temporaries(const std::string& folder) {
    bool missing = false;
    const std::optional<std::vector<FolderEntry>> entries = list(folder, missing);
    if (!entries) return;
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    for (const FolderEntry& entry : *entries) {
        if (entry.kind != FolderEntry::Kind::file || !is_temporary_name(entry.name)) continue;
        const Parent parent = open_parent(prefix + entry.name);
        if (!parent.folder.is_open()) continue;
        const Descriptor file =
            Descriptor::open_at(parent.folder.get(), parent.leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        // A writer that still runs holds its lock.
        if (file.is_open() && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(parent.folder.get(), parent.leaf.c_str(), 0);
    }
}
