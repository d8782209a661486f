// The search of one shard for its output, sealed or not.
#include "search/split/sealed_shard.hpp"

#include <memory>

#include "common/line_forms.hpp"
#include "search/split/shards.hpp"
#include "search/tables.hpp"

void search_shard_lines(const ShardName& shard, bool sealed, const ResultSink& write) {
    ShardSeal seal(shard);
    const auto write_line = [&](const char* line) {
        write(line);
        seal.add(line);
    };
    // Tables sized for the widest count: too much for the stack.
    const auto tables = std::make_unique<DigitCountTables>();
    build_tables(*tables, shard.base, shard.digits);
    if (shard.shard == 1) write_line(header_line(shard.digits).c_str());
    SearchWalk walk;
    walk.results = write_line;
    search_shard(*tables, walk, shard.shard, shard.shards);
    if (sealed) write(seal.line().c_str());
}

std::string search_sealed(const ShardName& shard) {
    std::string lines;
    search_shard_lines(shard, true, [&lines](const char* line) {
        lines += line;
        lines += '\n';
    });
    return lines;
}
