// The b-file writer's arguments:
//   narcissistic-bfile BASE
//   narcissistic-bfile --help | --version
#pragma once

// Reads the arguments; returns the base. Ends the run after --help or --version, and with a
// message naming a bad argument, the usage and status 2.
int read_bfile_arguments(int argc, char** argv);
