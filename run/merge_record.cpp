// The merge's record written, and read back only when it is exactly what the merge wrote.
#include "run/merge_record.hpp"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <string_view>
#include <vector>

#include "common/decimal.hpp"
#include "run/layout.hpp"
#include "run/lines.hpp"
#include "run/work_directory.hpp"

namespace {

// An offset of FILE as the record writes it: "-" for -1, when FILE is no regular file.
std::string offset_text(long long offset) { return offset < 0 ? std::string("-") : std::to_string(offset); }

// The record's text without its check: "NEXT END from FROM start START fnv1a64 HASH".
std::string record_body(const MergeRecord& record) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, record.appended);
    return std::to_string(record.next) + ' ' + offset_text(record.end) + " from " +
           std::to_string(record.from) + " start " + offset_text(record.start) + " fnv1a64 " + hash;
}

}  // namespace

std::string record_text(const MergeRecord& record) {
    const std::string body = record_body(record);
    char check[17];
    std::snprintf(check, sizeof check, "%016" PRIx64, add_to_checksum(seal_checksum_start, body));
    return body + " check " + check + '\n';
}

// Its fields are read where they stand, and the text must be exactly what the merge writes for
// them.
std::optional<MergeRecord> parse_record(const std::string& text, const Plan& plan) {
    if (text.empty() || text.back() != '\n') return std::nullopt;
    const std::vector<std::string_view> words = words_of(std::string_view(text).substr(0, text.size() - 1));
    const int first = plan.counts.front().digits;
    const int end = plan.counts.back().digits + 1;
    const auto offset = [](std::string_view word, long long& value) {
        if (word == "-") return value = -1, true;
        return read_decimal(word, 0LL, 999'999'999'999'999'999LL, value);
    };
    MergeRecord record;
    if (words.size() == 2) {
        if (!read_decimal(words[0], first, end, record.next) || !offset(words[1], record.end) ||
            text != std::to_string(record.next) + ' ' + offset_text(record.end) + '\n')
            return std::nullopt;
        record.from = record.next;
        record.start = record.end;
        record.older_form = true;
        return record;
    }
    if (words.size() != 10 || !read_decimal(words[0], first, end, record.next) ||
        !offset(words[1], record.end) || !read_decimal(words[3], first, record.next, record.from) ||
        !offset(words[5], record.start) ||
        std::from_chars(words[7].data(), words[7].data() + words[7].size(), record.appended, 16).ec !=
            std::errc() ||
        (record.start < 0) != (record.end < 0) || record.start > record.end || record_text(record) != text)
        return std::nullopt;
    return record;
}

std::optional<MergeRecord> load_record(WorkDirectory& directory, const Plan& plan, std::string& problem) {
    bool missing = false;
    const std::optional<std::string> text = directory.read(layout::record, missing, 256);
    if (!text) {
        if (!missing) problem = "cannot read the merge's record: " + directory.problem();
        return std::nullopt;
    }
    std::optional<MergeRecord> record = parse_record(*text, plan);
    if (!record) problem = "the merge's record is damaged or was edited";
    return record;
}
