// The values of numerals, exactly, however long they are.
#include "apps/bfile/numeral.hpp"

#include <cassert>
#include <cstdint>

Natural value_of(std::string_view numeral, int base) {
    // Each digit multiplies the value so far by the base and adds itself.
    Natural value;
    for (const char digit : numeral) {
        assert(digit_value(digit) >= 0 && digit_value(digit) < base);
        value.multiply_add(static_cast<std::uint32_t>(base), static_cast<std::uint32_t>(digit_value(digit)));
    }
    return value;
}
