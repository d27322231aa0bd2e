/*
 * Hands the arguments after the program's name to RunCorvalenCli and returns its exit status.
 */
#include <string>
#include <vector>

#include "cli/cli_commands.h"

int main(int argc, char** argv) { return RunCorvalenCli(std::vector<std::string>(argv + 1, argv + argc)); }
