// narcissistic-bfile BASE: reads the lines of the program or of the parallel search tool on
// standard input and writes the b-file of the numbers among them (bfile_writer.hpp).
#include <iostream>

#include "apps/bfile/bfile_arguments.hpp"
#include "apps/bfile/bfile_writer.hpp"

int main(int argc, char** argv) {
    // Only the standard streams are used, so they may keep their own buffers.
    std::ios::sync_with_stdio(false);
    return write_bfile(read_bfile_arguments(argc, argv), std::cin, std::cout);
}
