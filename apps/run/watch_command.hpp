// The subcommand that carries a launcher's messages to the terminal while its run goes on, with
// the run's status line below them. argv[0] is the subcommand's name.
#pragma once

int run_watch(int argc, char** argv);
