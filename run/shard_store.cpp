#include "run/shard_store.hpp"

#include "run/layout.hpp"

std::string store_shard(WorkDirectory& directory, const ShardName& name, std::string_view sealed) {
    std::string_view lines;
    if (std::string problem = unseal(sealed, name, lines); !problem.empty()) return problem;
    if (!directory.replace(layout::shard_path(name.digits, name.shard), sealed)) return directory.problem();
    return {};
}
