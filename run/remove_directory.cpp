// A temporary work directory made and, once its run has ended for good, removed.
#include "run/remove_directory.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "run/init.hpp"
#include "run/work_directory.hpp"

std::string make_temporary_directory(std::string& problem) {
    const char* const folder = std::getenv("TMPDIR");
    // mkdtemp needs the six X's at the very end and writes the name it chose over them, in this
    // same string.
    std::string name =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/narcissistic-run.XXXXXX";
    if (::mkdtemp(name.data()) != nullptr) return name;
    // Cutting at the last slash leaves the folder alone, "/tmp" when TMPDIR is unset or empty.
    problem = "cannot make a temporary work directory in '" + name.substr(0, name.rfind('/')) +
              "': " + std::strerror(errno);
    return {};
}

std::string remove_work_directory(const std::string& name) {
    WorkDirectory directory(name);
    // errno is still wanted from the failed opening, so no other call may come between the
    // constructor and this test.
    if (!directory.is_open()) return errno == ENOENT ? std::string() : directory.problem();
    const std::string where = "'" + name + "'";
    if (!directory.lock()) return where + ": " + directory.problem();
    bool missing = false;
    const std::optional<std::vector<FolderEntry>> entries = directory.list("", missing);
    if (!entries) return where + ": " + directory.problem();
    // All entries are looked at before the first is removed, so that a refusal leaves the
    // directory untouched.
    for (const FolderEntry& entry : *entries)
        if (!is_run_entry(entry))
            return where + " holds '" + entry.name + "', which is not the run's; it is left as it is";
    for (const FolderEntry& entry : *entries)
        if (!directory.remove_all(entry.name)) return where + ": " + directory.problem();
    // rmdir takes only an empty folder, so an entry that turned up after the listing makes it fail
    // instead of being lost.
    if (::rmdir(name.c_str()) != 0 && errno != ENOENT)
        return "cannot remove " + where + ": " + std::strerror(errno);
    return {};
}
