// The seal of a shard's output: written line by line, and checked, in every format this version
// reads.
#include "common/seal.hpp"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr std::uint64_t checksum_prime = 1099511628211ull;

// The formats of the seal line, named in it from the second on, so that a later one is told
// from these. The first named none ("#sealed base ..."); the first two hash the lines alone, so
// that a seal relabelled to another shard still held for its lines. The third hashes the seal's
// own words after them.
constexpr int seal_format = 3;
constexpr int words_unhashed_format = 2;
constexpr int first_format = 1;

// The words that start a seal line in format: "#sealed", and from the second format on its name,
// "#sealed format 3".
std::string seal_start(int format) {
    return format > first_format ? "#sealed format " + std::to_string(format) : std::string("#sealed");
}

// The words that name the shard and count its lines: "base B digits D shard S of N lines L".
std::string seal_words(const ShardName& name, long lines) {
    char words[128];
    std::snprintf(words, sizeof words, "base %d digits %d shard %d of %d lines %ld", name.base, name.digits,
                  name.shard, name.shards, lines);
    return words;
}

// The seal line in format, for a shard with these lines and the checksum of their bytes.
std::string seal_line(int format, const ShardName& name, long lines, std::uint64_t lines_checksum) {
    const std::string words = seal_words(name, lines);
    const std::uint64_t checksum =
        format >= seal_format ? add_to_checksum(lines_checksum, words) : lines_checksum;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, checksum);
    return seal_start(format) + ' ' + words + " fnv1a64 " + hash;
}

// The seal line in format of a shard whose lines are body.
std::string seal_of(int format, const ShardName& name, std::string_view body) {
    long lines = 0;
    for (const char byte : body) lines += byte == '\n';
    return seal_line(format, name, lines, add_to_checksum(seal_checksum_start, body));
}

// The format a seal line names, 0 when it is none that this version reads.
int format_of(std::string_view seal) {
    if (seal.starts_with(seal_start(first_format) + " base ")) return first_format;
    for (const int format : {words_unhashed_format, seal_format})
        if (seal.starts_with(seal_start(format) + ' ')) return format;
    return 0;
}

}  // namespace

std::uint64_t add_to_checksum(std::uint64_t checksum, std::string_view bytes) {
    for (const char byte : bytes) checksum = (checksum ^ static_cast<unsigned char>(byte)) * checksum_prime;
    return checksum;
}

void ShardSeal::add(std::string_view line) {
    ++lines_;
    checksum_ = add_to_checksum(add_to_checksum(checksum_, line), "\n");
}

std::string ShardSeal::line() const { return seal_line(seal_format, name_, lines_, checksum_); }

std::string seal_lines(const ShardName& name, std::string_view lines) {
    return std::string(lines) + seal_of(seal_format, name, lines) + '\n';
}

std::string unseal(std::string_view text, const ShardName& name, std::string_view& lines) {
    if (text.empty()) return "it is empty";
    if (text.back() != '\n') return "its last line has no line end";
    const std::size_t seal_at = text.find_last_of('\n', text.size() - 2) + 1;  // 0 when npos
    const std::string_view seal = text.substr(seal_at, text.size() - 1 - seal_at);
    if (!seal.starts_with("#sealed ")) return "it has no seal line";
    const int format = format_of(seal);
    if (format == 0) return "its seal is of a format this version does not read";
    const std::string_view body = text.substr(0, seal_at);
    // The seal is compared whole, as the worker would have written it for this very shard.
    const std::string expected = seal_of(format, name, body);
    if (seal != expected) {
        const std::size_t name_end = expected.find(" lines ");
        return seal.substr(0, name_end) != std::string_view(expected).substr(0, name_end)
                   ? "its seal names another shard"
                   : "its lines do not match its seal (cut short, grown or changed)";
    }
    lines = body;
    return {};
}

std::optional<SealedShard> read_seal(std::string_view line) {
    const int format = format_of(line);
    if (format == 0) return std::nullopt;
    const std::string words(line.substr(line.find(" base ") + 1));
    SealedShard sealed;
    char hash[17] = "";
    int used = 0;
    if (std::sscanf(words.c_str(), "base %d digits %d shard %d of %d lines %ld fnv1a64 %16[0-9a-f]%n",
                    &sealed.name.base, &sealed.name.digits, &sealed.name.shard, &sealed.name.shards,
                    &sealed.lines, hash, &used) != 6 ||
        static_cast<std::size_t>(used) != words.size() || sealed.lines < 0)
        return std::nullopt;
    return sealed;
}
