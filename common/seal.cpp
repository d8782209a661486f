#include "common/seal.hpp"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr std::uint64_t checksum_prime = 1099511628211ull;

// The format of the seal line, named in it, so that a later one is told from this one. The
// first format named none: "#sealed base ...".
constexpr int seal_format = 2;
constexpr std::string_view first_format_start = "#sealed base ";

// The seal line as written for a shard with these lines, in the format of this version or in
// the first one.
std::string seal_line(const ShardName& name, long lines, std::uint64_t checksum, bool first_format = false) {
    char format[32] = "";
    if (!first_format) std::snprintf(format, sizeof format, " format %d", seal_format);
    char text[160];
    std::snprintf(text, sizeof text, "#sealed%s base %d digits %d shard %d of %d lines %ld fnv1a64 %016" PRIx64,
                  format, name.base, name.digits, name.shard, name.shards, lines, checksum);
    return text;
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

std::string ShardSeal::line() const { return seal_line(name_, lines_, checksum_); }

std::string unseal(std::string_view text, const ShardName& name, std::string_view& lines) {
    if (text.empty()) return "it is empty";
    if (text.back() != '\n') return "its last line has no line end";
    const std::size_t seal_start = text.find_last_of('\n', text.size() - 2) + 1;  // 0 when npos
    const std::string_view seal = text.substr(seal_start, text.size() - 1 - seal_start);
    if (!seal.starts_with("#sealed ")) return "it has no seal line";
    if (!seal.starts_with(first_format_start) && !seal.starts_with("#sealed format " + std::to_string(seal_format) + " "))
        return "its seal is of a format this version does not read";
    const std::string_view body = text.substr(0, seal_start);
    long count = 0;
    for (const char byte : body) count += byte == '\n';
    // The seal is compared whole, as the worker would have written it for this very shard.
    const std::string expected =
        seal_line(name, count, add_to_checksum(seal_checksum_start, body), seal.starts_with(first_format_start));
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
    const std::string text(line);
    SealedShard sealed;
    char hash[17] = "";
    int used = 0;
    const bool first_format = line.starts_with(first_format_start);
    const char* const form = first_format
                                 ? "#sealed base %d digits %d shard %d of %d lines %ld fnv1a64 %16[0-9a-f]%n"
                                 : "#sealed format 2 base %d digits %d shard %d of %d lines %ld fnv1a64 %16[0-9a-f]%n";
    if (std::sscanf(text.c_str(), form, &sealed.name.base, &sealed.name.digits, &sealed.name.shard,
                    &sealed.name.shards, &sealed.lines, hash, &used) != 6 ||
        static_cast<std::size_t>(used) != text.size() || sealed.lines < 0)
        return std::nullopt;
    return sealed;
}
