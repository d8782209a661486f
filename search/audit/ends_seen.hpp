// What a node's two ends showed at each place they were compared, in order, for the audit of the
// descent's first limbs (descend_auditing_first_limbs): the first limbs of their rests before the
// place, and their digits there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/limits.hpp"

struct EndsSeen {
    struct Place {
        std::uint64_t low_top;
        std::uint64_t high_top;
        int low_digit;
        int high_digit;
    };
    std::array<Place, max_digit_count> places{};
    int size = 0;

    void operator()(std::uint64_t low_top, std::uint64_t high_top, int low_digit, int high_digit) {
        places[static_cast<std::size_t>(size++)] = {low_top, high_top, low_digit, high_digit};
    }

    // Whether these ends held the inner ones at every place they were compared, as closely as
    // rounding allows, and compared them at no place beyond: their digits around the inner
    // digits, and so the same digit where these agree, and their rests around the inner rests,
    // by at most `slack` units of the last bit before the first place and base times as many,
    // and a few more for the powers of forced values, at each further one.
    bool held(const EndsSeen& inner, std::uint64_t base, std::uint64_t slack) const {
        if (size > inner.size) return false;
        for (std::size_t i = 0; i < static_cast<std::size_t>(size); ++i, slack = slack * base + 4) {
            const Place& outer_place = places[i];
            const Place& inner_place = inner.places[i];
            if (inner_place.low_digit < outer_place.low_digit ||
                inner_place.high_digit > outer_place.high_digit ||
                inner_place.low_top < outer_place.low_top || inner_place.high_top > outer_place.high_top ||
                inner_place.low_top - outer_place.low_top > slack ||
                outer_place.high_top - inner_place.high_top > slack)
                return false;
        }
        return true;
    }
};
