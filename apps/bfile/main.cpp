// narcissistic-bfile BASE: reads the lines of the program or of the parallel search tool on
// standard input and writes the b-file of the numbers among them (bfile_writer.hpp).
#include <iostream>
#include <string>

#include "apps/bfile/bfile_arguments.hpp"
#include "apps/bfile/bfile_writer.hpp"
#include "apps/command_line.hpp"

int main(int argc, char** argv) {
    // The b-file goes through the standard streams alone, so they may keep their own buffers.
    std::ios::sync_with_stdio(false);
    const std::string problem = write_bfile(read_bfile_arguments(argc, argv), std::cin, std::cout);
    if (problem.empty()) return 0;
    write_message(bfile_name, problem);
    return 1;
}
