// The merge's access to its work directory: every file is opened relative to the directory and
// never through a symbolic link, so that nothing planted in it can send a read or a write to a
// file outside; a FIFO or device planted there is refused rather than waited on.
#pragma once

#include <optional>
#include <string>

class WorkDirectory {
  public:
    // Opens the directory of that name (which may itself be reached through a link). On failure
    // problem() says why.
    explicit WorkDirectory(const std::string& name);
    ~WorkDirectory();
    WorkDirectory(const WorkDirectory&) = delete;
    WorkDirectory& operator=(const WorkDirectory&) = delete;

    bool is_open() const { return directory_ >= 0; }
    const std::string& problem() const { return problem_; }

    // Waits until no other merge works on the directory, then keeps it until the end of the run:
    // the lock is held on the plan. Returns false, with problem() set, when it cannot.
    bool lock();

    // Returns the content of the regular file at path (relative, "shards/41.3" for instance), or
    // nothing when there is no such file or it cannot be read, with problem() set; missing tells
    // which. Files larger than most_bytes are refused.
    std::optional<std::string> read(const std::string& path, bool& missing, std::size_t most_bytes);

    // Replaces the file at name (directly in the directory) by text in one step, on disk before
    // the replacement where the file system allows: an interruption leaves the old content or
    // the new. Returns false, with problem() set, when it cannot.
    bool replace(const std::string& name, const std::string& text);

    // Removes the file at name (directly in the directory), on disk where the file system allows;
    // one already gone is no failure. Returns false, with problem() set, when it cannot.
    bool remove(const std::string& name);

  private:
    int directory_ = -1;
    int lock_ = -1;
    std::string problem_;
};
