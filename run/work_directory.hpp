// A run's access to its work directory: every file is opened relative to the directory and never
// through a symbolic link, so that nothing planted in it can send a read or a write to a file
// outside; a FIFO or device planted there is refused rather than waited on. Every file is
// replaced whole: written under a temporary name, on disk, renamed, and the rename on disk.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/descriptor.hpp"

// One entry of a folder of the work directory.
struct FolderEntry {
    enum class Kind { file, folder, other };  // other: a link, a FIFO, a device, a socket
    std::string name;
    Kind kind = Kind::other;
};

class WorkDirectory {
  public:
    // Opens the directory of that name (which may itself be reached through a link). On failure
    // problem() says why.
    explicit WorkDirectory(const std::string& name);

    bool is_open() const { return directory_.is_open(); }
    const std::string& problem() const { return problem_; }

    // Takes the directory's lock, one per run, and keeps it while this object lives, so that no
    // other run changes the directory meanwhile. A launcher keeps it for its whole run on a
    // descriptor of its own, open on the directory, which it names in the environment variable
    // lock_variable: the subcommands it runs take the lock on that descriptor, and so share it.
    // Exclusive: waits two seconds at most, for a writer that holds it a moment; returns false,
    // with problem() set, when another run holds it. Shared, for one writer among many of one
    // run (a task storing its shard): waits as long as another run holds it exclusively.
    enum class Lock { exclusive, shared };
    bool lock(Lock kind = Lock::exclusive);
    // Whether the lock is held on the launcher's descriptor that lock_variable names.
    bool holds_launchers_lock() const { return lock_ >= 0; }

    // Returns the content of the regular file at path (relative, "shards/41.3" for instance), or
    // nothing when there is no such file or it cannot be read, with problem() set; missing tells
    // which. Files larger than most_bytes are refused.
    std::optional<std::string> read(const std::string& path, bool& missing, std::size_t most_bytes);

    // Whether path is a regular file of its own, no link.
    bool holds_file(const std::string& path);

    // Replaces the file at path (in the directory or one of its folders) by text in one step, on
    // disk before and after the rename where the file system allows: an interruption leaves the
    // old content or the new, and a crash never an empty file under the name. Returns false, with
    // problem() set, when it cannot.
    bool replace(const std::string& path, std::string_view text);

    // Removes the file at path; one already gone is no failure. Returns false, with problem()
    // set, when it cannot.
    bool remove(const std::string& path);

    // Makes the folder at path (in the directory or one of its folders), with mode, unless it is
    // there as a folder of its own. Returns false, with problem() set, when it cannot.
    bool make_folder(const std::string& path, mode_t mode = 0777);

    // Removes what is at path, a folder with all it holds, never following a link: a link there,
    // or in the folder, is removed itself. One already gone is no failure. Returns false, with
    // problem() set, when it cannot.
    bool remove_all(const std::string& path);

    // Lists the entries of a folder ("" for the directory itself), without following links;
    // nothing, with problem() set, when it cannot be read. missing tells whether it is not there.
    std::optional<std::vector<FolderEntry>> list(const std::string& folder, bool& missing);

    // Removes, from the folder, the temporary files of replacements whose writer has ended (a
    // run killed while it wrote).
    void remove_ended_temporaries(const std::string& folder);

  private:
    // The folder that holds a path's last step, and that step.
    struct Parent {
        Descriptor folder;  // not open when the folder could not be opened
        std::string leaf;
        bool missing = false;  // whether a step of the way is not there, when not open
    };
    // Clears problem(), then opens the folder of path's parent, every step without following a
    // link (for a path without a folder, the directory itself once more). On failure its folder
    // is not open and problem() says why.
    Parent open_parent(const std::string& path);

    Descriptor directory_;
    // The launcher's descriptor, when the lock is held on it: the launcher's to close, not this
    // object's, since the lock is the launcher's for the rest of its run.
    int lock_ = -1;
    std::string problem_;
};

// The environment variable in which a launcher names the descriptor its lock is held on.
inline constexpr const char* lock_variable = "NARCISSISTIC_RUN_LOCK";

// Whether name is the temporary name of a replacement in progress, or left by one.
bool is_temporary_name(std::string_view name);
