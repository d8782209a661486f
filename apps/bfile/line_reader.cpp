// istream::getline into a fixed buffer: it stops at the line end, which it takes and does not
// store, at the end of input (eofbit), or with the buffer full short of a line end (failbit).
#include "apps/bfile/line_reader.hpp"

#include <limits>

LineReader::LineReader(std::istream& in, std::size_t most_kept) : in_(in), buffer_(most_kept + 1) {}

bool LineReader::next() {
    if (cut_) in_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    cut_ = false;
    length_ = 0;
    if (!in_.good()) return false;
    in_.getline(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    const auto taken = static_cast<std::size_t>(in_.gcount());
    if (in_.bad()) return false;
    if (in_.eof()) {
        // The last line, without a line end, if anything was left.
        length_ = taken;
        return taken > 0;
    }
    if (in_.fail()) {
        // Full: the line goes on past the buffer.
        in_.clear();
        cut_ = true;
        length_ = taken;
        return true;
    }
    length_ = taken - 1;  // the line end was taken too
    return true;
}
