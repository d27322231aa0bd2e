// corvalen-cli: the program's sites from a terminal or a script.
#pragma once

#include <string>
#include <vector>

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the command could not do its work
constexpr int kExitUsage = 2;    // the command line is wrong

// Runs the command the words name (the arguments after the program's name),
// writing results to standard output and messages to standard error.
int RunCorvalenCli(const std::vector<std::string>& words);
