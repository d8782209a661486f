// The program's search of one digit count.
#include "search/strategies.hpp"

// The descent writes the lines of the plain enumeration in every base, base 2 included (the tests
// compare them line for line), so no base needs another strategy.
void search_digit_count(const DigitCountTables& tables, SearchWalk& walk) {
    descend(tables, walk, zero_vector, tables.digit_count, tables.base);
}
