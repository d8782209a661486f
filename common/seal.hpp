// The seal of a shard's output: a last line after the shard's lines that names the shard and
// holds the number of lines and a checksum of their bytes and of its own words, so that a merge
// can tell the worker's whole output from a file cut short, grown, relabelled as another shard,
// or made by anything else.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A shard: shard `shard` of the `shards` of a digit count of a base. Ordered by base, then count,
// then shard, so that the shards of one plan go in the plan's order.
struct ShardName {
    int base = 0;
    int digits = 0;
    int shard = 0;
    int shards = 0;

    auto operator<=>(const ShardName&) const = default;
};

// The checksum is FNV-1a of 64 bits over every byte of the lines, line ends included, and then
// over the seal's words "base B digits D shard S of N lines L": cheap, and any byte changed, lost
// or added changes it, in the lines or in the name of the shard.
inline constexpr std::uint64_t seal_checksum_start = 14695981039346656037ull;

// Returns the checksum of the bytes before and then bytes, from the checksum of those before.
std::uint64_t add_to_checksum(std::uint64_t checksum, std::string_view bytes);

// Counts and sums the lines of one shard as they are written, and gives the seal line after them.
class ShardSeal {
  public:
    explicit ShardSeal(ShardName name) : name_(name) {}
    // Takes in one line, without its line end, as it is written.
    void add(std::string_view line);
    // Returns the seal line, without its line end. It starts with '#', which no line of the
    // program does (they are headers "number of digits : N" and numbers of the base).
    std::string line() const;

  private:
    ShardName name_;
    long lines_ = 0;
    std::uint64_t checksum_ = seal_checksum_start;
};

// Returns lines, whole lines each with its line end, with the seal line of the shard named and its
// line end after them, as ShardSeal seals them one by one.
std::string seal_lines(const ShardName& name, std::string_view lines);

// Checks that text is the whole sealed output of the shard named: lines, each with its line end,
// then a seal line of that shard that matches them. Returns an empty string and sets lines to
// the text without its seal when it is; otherwise returns what is wrong.
std::string unseal(std::string_view text, const ShardName& name, std::string_view& lines);

// A seal line read: the shard it names and the number of lines it seals.
struct SealedShard {
    ShardName name;
    long lines = 0;
};

// Returns what a seal line of any format this version reads says, or nothing when line is no
// such seal line. Whether it holds for the lines before it is unseal's to tell.
std::optional<SealedShard> read_seal(std::string_view line);
