/*
 * Sorts the words of a call into a CommandLine in one pass from left to right, where what a word
 * means depends on the words before it. Once the command is known, its CommandSyntax decides which
 * further options are valid, which of them take a value and whether an argument may follow. What
 * only the end can tell, such as a missing command or argument, is checked after the pass. Each
 * misfit throws a UsageError whose text ends with the help call to try.
 */
#include "cli/command_line.h"

#include <algorithm>

namespace {

// "-4" is a record number, not an option.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const CommandSyntax* FindCommand(std::string_view name, const std::vector<CommandSyntax>& commands) {
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&](const CommandSyntax& command) { return command.name == name; });
    // The pointer leads into the caller's table and CommandLine::command keeps it, so the table
    // must outlive the result.
    return found == commands.end() ? nullptr : &*found;
}

const OptionSyntax* FindOption(std::string_view name, const CommandSyntax& command) {
    const auto found = std::find_if(command.options.begin(), command.options.end(),
                                    [&](const OptionSyntax& option) { return option.name == name; });
    return found == command.options.end() ? nullptr : &*found;
}

std::string SeeHelp(const CommandSyntax* command) {
    return command ? " See \"corvalen-cli " + std::string(command->name) + " --help\"."
                   : " See \"corvalen-cli --help\".";
}

}  // namespace

std::string CommandLine::ValueOr(std::string_view option, const std::string& fallback) const {
    const auto found = values.find(option);
    return found == values.end() ? fallback : found->second;
}

CommandLine ReadCommandLine(const std::vector<std::string>& words, const std::vector<CommandSyntax>& commands) {
    CommandLine line;
    bool optionsEnded = false, helpWord = false, argumentSeen = false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& word = words[k];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (word == "--help" || word == "-h")) {
            line.help = true;
        } else if (!optionsEnded && word.starts_with("--")) {
            const std::size_t equals = word.find('=');
            // In "--folder=/x" the equals sign stands at 8, so the 6 characters from 2 on give
            // "folder"; without one, the rest of the word is the name.
            const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            // Before the command there is no option table to look in, so only --folder and the
            // help options pass there.
            const OptionSyntax* option = line.command ? FindOption(name, *line.command) : nullptr;
            const bool takesValue = name == "folder" || (option && !option->valueName.empty());
            if (name != "folder" && !option)
                throw UsageError("Unknown option --" + name + "." + SeeHelp(line.command));
            std::string value;
            if (equals != std::string::npos) {
                if (!takesValue) throw UsageError("The option --" + name + " takes no value." + SeeHelp(line.command));
                value = word.substr(equals + 1);
            } else if (takesValue) {
                if (k + 1 == words.size())
                    throw UsageError("The option --" + name + " needs a value." + SeeHelp(line.command));
                // The next word is the value whatever it looks like, even "--" or "--help", and
                // the loop does not read it again.
                value = words[++k];
            }
            if (name == "folder") {
                line.folder = value;
            } else if (takesValue) {
                line.values[name] = value;
            } else {
                line.switches.insert(name);
            }
        } else if (!optionsEnded && word.starts_with("-") && word.size() > 1 && !IsDigit(word[1])) {
            throw UsageError("Unknown option " + word + "." + SeeHelp(line.command));
        } else if (!line.command && !helpWord && word == "help") {
            // Only the first "help" before a command lands here; a second one is looked up as a
            // command name.
            helpWord = true;
        } else if (!line.command) {
            line.command = FindCommand(word, commands);
            if (!line.command) throw UsageError("Unknown command \"" + word + "\"." + SeeHelp(nullptr));
        } else if (!line.command->argumentName.empty() && !argumentSeen) {
            line.argument = word;
            argumentSeen = true;
        } else {
            throw UsageError("Too many arguments." + SeeHelp(line.command));
        }
    }
    if (helpWord) line.help = true;
    // Help returns before the checks for missing words: "help" alone leaves command null, and a
    // command's help needs no argument.
    if (line.help) return line;
    if (!line.command) throw UsageError("No command given." + SeeHelp(nullptr));
    // The flag decides, not an empty text, so an argument given as "" counts.
    if (!line.command->argumentName.empty() && !argumentSeen)
        throw UsageError("The command " + std::string(line.command->name) + " needs " +
                         std::string(line.command->argumentName) + "." + SeeHelp(line.command));
    return line;
}
