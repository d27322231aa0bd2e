// The words of a corvalen-cli call: the command, its options and its
// arguments, checked against what each command takes.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct OptionSyntax {
    std::string_view name;       // without the leading "--"
    std::string_view valueName;  // empty for a switch
    std::string_view help;
};

struct CommandSyntax {
    std::string_view name;
    std::string_view argumentName;  // the one argument the command takes; empty for none
    std::string_view summary;       // one line for the list of commands
    std::string_view description;   // the paragraph of the command's own help
    std::vector<OptionSyntax> options;
};

struct CommandLine {
    const CommandSyntax* command = nullptr;  // none for the program's own help
    std::string folder;                      // --folder; empty for the folder of the program
    bool help = false;
    std::string argument;
    std::map<std::string, std::string, std::less<>> values;  // options given with a value
    std::set<std::string, std::less<>> switches;             // options given without one

    bool Has(std::string_view option) const { return switches.contains(option) || values.contains(option); }
    // The option's value, or fallback when it was not given.
    std::string ValueOr(std::string_view option, const std::string& fallback) const;
};

// A call that does not fit what the command takes; what() says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the words after the program's name: "--folder DIR" anywhere, then
// the command, its options ("--name VALUE" or "--name=VALUE"), "--help" or
// "-h", and its argument; "--" ends the options. "help COMMAND" is read as
// "COMMAND --help". Throws UsageError.
CommandLine ReadCommandLine(const std::vector<std::string>& words, const std::vector<CommandSyntax>& commands);
