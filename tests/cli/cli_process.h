// Runs the built corvalen-cli as its own process, as a script would.
#pragma once

#include <string>
#include <vector>

struct CliRun {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string out, err;
    // The read system calls the program made, as the system counted them;
    // -1 where the system does not tell.
    long long readCalls = -1;
};

// The program with these arguments, given input on standard input.
CliRun RunCli(const std::vector<std::string>& arguments, const std::string& input = "");
