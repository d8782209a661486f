// A finished shard stored whole under its name once its seal holds, and the shards of a plan that
// are done.
#include "run/shard_store.hpp"

#include "run/layout.hpp"
#include "run/merge_record.hpp"
#include "run/work_directory.hpp"

namespace {

// Whether the shard named is stored whole, its seal holding.
bool is_stored(WorkDirectory& directory, const ShardName& name) {
    bool missing = false;
    const std::optional<std::string> text =
        directory.read(layout::shard_path(name.digits, name.shard), missing, layout::most_shard_bytes);
    std::string_view lines;
    return text && unseal(*text, name, lines).empty();
}

}  // namespace

std::string store_shard(WorkDirectory& directory, const ShardName& name, std::string_view sealed) {
    std::string_view lines;
    if (std::string problem = unseal(sealed, name, lines); !problem.empty()) return problem;
    if (!directory.replace(layout::shard_path(name.digits, name.shard), sealed)) return directory.problem();
    return {};
}

std::set<ShardName> done_shards(WorkDirectory& directory, const Plan& plan) {
    // A damaged record is the merge's to name; here it only means that every shard is read.
    std::string problem;
    const std::optional<MergeRecord> record = load_record(directory, plan, problem);
    const int merged = record ? record->next : 0;
    std::set<ShardName> done;
    for (const CountPlan& count : plan.counts)
        for (int number = 1; number <= count.shards; ++number)
            if (const ShardName shard = plan.shard(count, number);
                count.digits < merged || is_stored(directory, shard))
                done.insert(shard);
    return done;
}
