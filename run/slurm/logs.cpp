// The task logs removed once they can tell nothing more: empty ones, and those of shards done.
#include "run/slurm/logs.hpp"

#include <map>
#include <optional>
#include <vector>

#include "common/decimal.hpp"
#include "run/layout.hpp"
#include "run/shard_store.hpp"
#include "run/slurm/record.hpp"
#include "run/work_directory.hpp"

namespace {

// Reads name as a decimal number that ends in suffix ("17.log"); returns whether it is one.
bool read_numbered(std::string_view name, std::string_view suffix, int& number) {
    return name.ends_with(suffix) &&
           read_decimal(name.substr(0, name.size() - suffix.size()), 0, most_array, number);
}

}  // namespace

void remove_done_logs(WorkDirectory& directory, const Plan& plan) {
    bool missing = false;
    const std::optional<std::vector<FolderEntry>> folders = directory.list(layout::logs, missing);
    if (!folders) return;
    std::map<int, std::vector<int>> logs;  // the tasks of each array that left one
    for (const FolderEntry& folder : *folders) {
        int array = 0;
        if (folder.kind != FolderEntry::Kind::folder || !read_numbered(folder.name, "", array)) continue;
        const std::optional<std::vector<FolderEntry>> entries =
            directory.list(layout::log_folder(array), missing);
        if (!entries) continue;
        for (const FolderEntry& entry : *entries) {
            int task = 0;
            if (entry.kind == FolderEntry::Kind::file && read_numbered(entry.name, ".log", task))
                logs[array].push_back(task);
        }
    }
    if (logs.empty()) return;
    const std::set<ShardName> done = done_shards(directory, plan);
    SlurmRecord record(directory, plan);
    for (const auto& [array, tasks] : logs) {
        const std::vector<ShardName>* const list = record.list(array);
        if (list == nullptr) continue;
        for (const int task : tasks) {
            if (task >= static_cast<int>(list->size())) continue;
            const ShardName& shard = (*list)[static_cast<std::size_t>(task)];
            if (done.contains(shard)) directory.remove(layout::log_path(array, task));
        }
    }
}

void remove_empty_log(WorkDirectory& directory, int array, int task) {
    const std::string path = layout::log_path(array, task);
    bool missing = false;
    // Anything larger than no byte at all is refused, and kept.
    const std::optional<std::string> text = directory.read(path, missing, 0);
    if (text && text->empty()) directory.remove(path);
}
