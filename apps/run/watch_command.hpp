// The subcommand that carries a launcher's messages to the terminal while its run goes on, with
// the run's status line below them. It reads its arguments (argv[0] its name) as subcommands.hpp
// says.
#pragma once

#include "apps/command_line.hpp"

int run_watch(const CommandLine& arguments, int argc, char** argv);
