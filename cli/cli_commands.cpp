/*
 * Runs the command line program: it turns the given words into one command, carries that out on
 * the stored sites and returns the exit status. One table describes the commands for both the
 * parser and the help, and a second one maps a command's name to the function that runs it.
 * Commands that work on the sites first build a guard object, which locks the data folder, loads
 * the sites and unlocks them when they are encrypted. When passwords share one input stream their
 * order is fixed: the master password is read first, then whatever the command itself needs.
 * Results go to standard output and complaints to standard error, and usage and store errors
 * travel as exceptions to the entry point, which turns them into exit codes.
 */
#include "cli/cli_commands.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "browser_link/browser_access.h"
#include "browser_link/browser_channel.h"
#include "cli/command_line.h"
#include "cli/data_folder.h"
#include "cli/health_output.h"
#include "cli/password_input.h"
#include "store/csv_export.h"
#include "store/csv_import.h"
#include "store/data_lock.h"
#include "store/line_file.h"
#include "store/password_generator.h"
#include "store/password_strength.h"
#include "store/record_line.h"
#include "store/safe_write.h"
#include "store/secret_memory.h"
#include "store/site_check.h"
#include "store/site_details.h"
#include "store/sitestore.h"
#include "store/store_errors.h"
#include "store/text_bytes.h"
#include "store/vault_file.h"

namespace {

// Used for the prefix of messages and for the usage lines. Several literal help hints, such as the
// one in Add, spell the name out, so a new name has to be put there too.
constexpr std::string_view kProgramName = "corvalen-cli";

// The 20 in this text is only a description: RecipeOf sets a length only when the option is given,
// so the real default is the one in PasswordRecipe and the two must agree.
const OptionSyntax kLengthOption{"length", "N", "The password's length; 20 unless given."};
// Add, edit and generate pick these entries by index, and RecipeOf looks them up by name. A
// renamed entry must be renamed there and in RequireRecipeWithGenerate as well.
const OptionSyntax kGroupOptions[] = {
    {"upper", "", "Use capital letters A to Z."},
    {"lower", "", "Use small letters a to z."},
    {"digits", "", "Use digits 0 to 9."},
    {"symbols", "", "Use the punctuation characters !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~."},
};

// How a script gives the master password of a folder that has one; at a
// terminal it is asked for without echo.
const OptionSyntax kMasterOptions[] = {
    {"master-password-fd", "N",
     "Read the master password (when the sites are\n"
     "locked with one) from the first line of file\n"
     "descriptor N, not from the terminal."},
    {"master-password-stdin", "",
     "Read the master password from the first line\n"
     "of standard input; a password the command reads\n"
     "too comes on the next line."},
};

// Takes the command's own options by value and puts the shared ones behind them, so the help shows
// a command's own options first.
std::vector<OptionSyntax> WithMasterOptions(std::vector<OptionSyntax> options) {
    options.insert(options.end(), std::begin(kMasterOptions), std::end(kMasterOptions));
    return options;
}

// The single description of the command line: ReadCommandLine parses by it and the help is printed
// from it. The option names are the same strings that the command functions pass to Has and
// ValueOr, so a name changed only here would no longer be found there. Generate and browser go
// without the master password options because their functions never build an OpenedStore.
const std::vector<CommandSyntax>& CommandSyntaxes() {
    // Built on the first call and kept until the program ends, so references into it, such as the
    // string views the help tables hold, stay valid.
    static const std::vector<CommandSyntax> syntaxes = {
        {"list", "", "Lists every site.",
         "Lists every site, one a line: its number, name, address and user name,\n"
         "separated by tabs.",
         WithMasterOptions({})},
        {"search", "TEXT", "Lists the sites that hold TEXT.",
         "Lists the sites whose fields hold TEXT, as list does; letter case counts.\n"
         "Without field options it looks in the name, the address and the user name,\n"
         "as the search dialog does when it opens. Exits with 1 when no site matches.",
         WithMasterOptions({{"name", "", "Look in the site names."},
                            {"address", "", "Look in the addresses."},
                            {"user", "", "Look in the user names."},
                            {"email", "", "Look in the e-mail addresses."}})},
        {"show", "NUMBER", "Shows one site.",
         "Shows the site with that record number, one field a line. The password is\n"
         "shown only with --password.",
         WithMasterOptions({{"password", "", "Show the password too."}})},
        {"add", "", "Adds a site; the password comes from standard input.",
         "Adds a site, numbered and dated as the program does. The address, user name\n"
         "and e-mail not given take the defaults of the program's settings. The\n"
         "password is read from standard input, never from the arguments: typed\n"
         "without echo on a terminal, otherwise the first line. A site needs a name,\n"
         "a user name and a password.",
         WithMasterOptions({{"name", "NAME", "The site's name."},
                            {"address", "ADDRESS", "The site's address."},
                            {"user", "USER", "Your user name there."},
                            {"email", "EMAIL", "The e-mail address you use there."},
                            {"subscribed", "", "You subscribed to the site's newsletter."},
                            {"generate", "",
                             "Make a new random password instead of reading one\n"
                             "(as generate does, with its options)."},
                            kLengthOption, kGroupOptions[0], kGroupOptions[1], kGroupOptions[2], kGroupOptions[3]})},
        {"edit", "NUMBER", "Changes one site.",
         "Changes the site with that record number, as the Edit window does: the\n"
         "fields given take the new values, the others stay, and the date of change\n"
         "becomes today. A new password is read from standard input with --password,\n"
         "never from the arguments (typed without echo on a terminal, otherwise the\n"
         "first line), or made with --generate.",
         WithMasterOptions({{"name", "NAME", "The site's new name."},
                            {"address", "ADDRESS", "The site's new address."},
                            {"user", "USER", "Your new user name there."},
                            {"email", "EMAIL", "The new e-mail address you use there."},
                            {"subscribed", "", "You subscribed to the site's newsletter."},
                            {"not-subscribed", "", "You are not subscribed to its newsletter."},
                            {"password", "", "Read a new password from standard input."},
                            {"generate", "",
                             "Make a new random password (as generate does,\n"
                             "with its options)."},
                            kLengthOption, kGroupOptions[0], kGroupOptions[1], kGroupOptions[2], kGroupOptions[3]})},
        {"delete", "NUMBER", "Deletes one site.", "Deletes the site with that record number.",
         WithMasterOptions({})},
        {"import", "FILE", "Adds the sites of another password keeper's CSV export.",
         "Adds every site of the CSV export of KeePassXC, Bitwarden, Firefox or\n"
         "Chromium in FILE, recognised by its header row, each numbered and dated as\n"
         "an add. Rows that cannot be added (not a login, no name, address or user\n"
         "name, a \"|\" or line break in a field) are listed on standard error and\n"
         "left out.",
         WithMasterOptions({})},
        {"export", "FILE", "Writes every site to a CSV file.",
         "Writes every site to FILE as CSV in KeePassXC's layout, which KeePassXC and\n"
         "Bitwarden import; the e-mail, newsletter and dates go into the notes. The\n"
         "file holds your passwords in the clear: only you can read it (mode 0600),\n"
         "and you should delete it once it has been imported. A file of that name is\n"
         "replaced; a link is followed to the file it names. FILE - writes to standard\n"
         "output, and a named pipe or device is written to as it is.",
         WithMasterOptions({})},
        {"merge", "", "Merges the conflicting copies a sync tool left beside the files.",
         "Merges every conflicting copy of the data files that Syncthing, Nextcloud or\n"
         "Dropbox left beside them (both machines changed the list while apart) into\n"
         "the sites, in one change kept as a backup generation, and moves the copies\n"
         "into that generation. Sites added on either side are kept once, an edit on\n"
         "one side is kept, a site edited on both keeps the later edit and the other\n"
         "as a second site, a site deleted on one side and not edited on the other\n"
         "stays deleted. The program does the same by itself while it runs.",
         WithMasterOptions({})},
        {"passwd", "", "Sets, changes or removes the master password.",
         "Without a master password: sets one, asked for twice at a terminal. The\n"
         "sites are then kept in sites.cvault, encrypted with a key made from it, and\n"
         "the readable files and their backups are removed. With one: asks for it,\n"
         "then for a new one twice, and encrypts the sites again. With --off: asks\n"
         "for it and writes the sites readable again.\n"
         "A forgotten master password cannot be recovered, and neither can the sites.\n"
         "For a script, give the passwords one a line with --master-password-fd N or\n"
         "--master-password-stdin, each once: to set one, the new; to change it, the\n"
         "current, then the new; with --off, the current.",
         WithMasterOptions({{"off", "", "Remove the master password: the sites become readable again."},
                            {"kdf-seconds", "S",
                            "About how long opening the sites should take\n"
                            "here, in seconds (1 unless given); never less\n"
                            "than 64 MiB and 2 passes."}})},
        {"health", "", "Lists the sites whose passwords to change first.",
         "Lists every site whose password is empty, found in a breach list, easy to\n"
         "guess, used on other sites too, shorter than 8 characters or not changed for\n"
         "more than a year, worst first, one finding a line: number, name, address,\n"
         "user name and the reason, separated by tabs. Never prints a password.\n"
         "Exits with 0 when there are no findings, with 1 when there are.",
         WithMasterOptions({{"breached", "FILE",
                             "Also look every password up in FILE, a downloaded\n"
                             "list of leaked passwords' SHA-1 hashes sorted by\n"
                             "hash (\"HASH:COUNT\" lines); read where it lies,\n"
                             "nothing is sent anywhere."}})},
        {"generate", "", "Prints a new random password.",
         "Prints a new random password from the system's random source: 20 characters\n"
         "from capital and small letters, digits and symbols, at least one of each.\n"
         "Naming groups uses those groups only.",
         {kLengthOption, kGroupOptions[0], kGroupOptions[1], kGroupOptions[2], kGroupOptions[3]}},
        {"browser", "ACTION", "Sets up the browser extension, or lists and removes its associations.",
         "install: writes the native messaging host manifests for Chromium, Google\n"
         "Chrome and Firefox into your home, naming corvalen-browser beside this\n"
         "program and the extension's fixed id. uninstall: removes them.\n"
         "list: lists the browsers allowed to ask for accounts, one a line: id, date\n"
         "allowed and browser, separated by tabs. remove: takes the association with\n"
         "--id away; that browser must ask to connect again.",
         {{"id", "ID", "The association that remove takes away."},
          {"home", "DIR", "Write or remove the manifests under DIR, not $HOME."}}},
    };
    return syntaxes;
}

// Standard error keeps messages apart from the rows and passwords on standard output, which a
// script may be reading through a pipe.
void Complain(std::string_view message) { std::cerr << kProgramName << ": " << message << "\n"; }

// ReadNewMasterPassword asks this to decide whether a new password is confirmed: a script supplies
// it once, a person types it twice.
bool ScriptGivesPasswords(const CommandLine& line) {
    return line.Has("master-password-fd") || line.Has("master-password-stdin");
}

// A master password from where the command line says, or the terminal.
std::string ReadMasterPassword(const CommandLine& line, std::string_view prompt) {
    // The descriptor is looked at first, so it wins when both script options are given.
    if (line.Has("master-password-fd")) {
        const std::string fd = line.ValueOr("master-password-fd", "");
        // At most six digits are let through, so the largest value is 999999 and std::stoi below
        // can neither overflow nor meet a sign, a space or a letter.
        if (fd.empty() || fd.size() > 6 || fd.find_first_not_of("0123456789") != std::string::npos)
            throw UsageError("The value of --master-password-fd must be a file descriptor number.");
        // One line is taken for each call. When passwd changes a master password it comes here
        // twice on the same descriptor: the first line is the current password, the second the new
        // one.
        return ReadLineFrom(std::stoi(fd));
    }
    // A terminal as standard input gets the prompt that does not echo.
    if (line.Has("master-password-stdin") && !::isatty(STDIN_FILENO)) return ReadLineFrom(STDIN_FILENO);
    // Without a terminal nobody can answer a prompt, so the command stops with advice instead of
    // taking piped data, which may be meant for something else, as the master password.
    if (!::isatty(STDIN_FILENO))
        throw StoreError("The sites are locked with a master password. Type it at a terminal, or give it with "
                         "--master-password-fd N or --master-password-stdin.");
    return ReadPasswordFromInput(prompt);
}

// The data folder locked for this run and its sites loaded; a vault is
// opened with its master password.
class OpenedStore {
public:
    // waitingPairToo: files out of step are no failure yet (a merge may put them right).
    explicit OpenedStore(const CommandLine& line, bool waitingPairToo = false)
        : folder_(line.folder.empty() ? ProgramFolder() : line.folder), store_(folder_) {
        // The lock comes before LoadRegs. The store object exists by now, but its files are not
        // loaded until the folder is held.
        TakeDataFolder(lock_, folder_);
        // Only a pair of files out of step can be forgiven here, and only for Merge, which passes
        // true; other exceptions from the load leave the constructor.
        try {
            store_.LoadRegs();
        } catch (const PairIncompleteError&) {
            if (!waitingPairToo) throw;
        }
        // The master password is asked for only when there is a vault. Without one the script's
        // input stays unread, which is why passwd can take the first line as the new password when
        // it sets one for the first time.
        if (store_.HasVault()) {
            master_ = ReadMasterPassword(line, "Master password: ");
            // Unlocking may already merge conflicting copies of the vault. The result is kept
            // because Merge has to report it later.
            unlockMerge_ = store_.Unlock(master_);
            if (!store_.VaultNotice().empty()) Complain("warning: " + store_.VaultNotice());
        }
    }
    // Runs before the members are destroyed, while master_ still owns its text. WipeText clears
    // that text in place before the string gives its memory back.
    ~OpenedStore() { WipeText(master_); }
    // A copy would hold the master password a second time and share the claim on the folder, so
    // the object stays where it was built.
    OpenedStore(const OpenedStore&) = delete;
    OpenedStore& operator=(const OpenedStore&) = delete;
    SiteStore& Store() { return store_; }
    // The master password the sites were opened with; empty without one.
    const std::string& MasterPassword() const { return master_; }
    // The conflicting copies of a vault, merged as it was unlocked.
    const ConflictMerge& UnlockMerge() const { return unlockMerge_; }

private:
    // Declared before store_, because members are initialised in the order of declaration and
    // store_ is built from this string.
    std::string folder_;
    std::string master_;
    ConflictMerge unlockMerge_;
    // Taken before anything is read and held to the end of the command: a
    // load also tidies what an interrupted save left, which only the holder
    // of the folder may do.
    DataFilesLock lock_;
    // Declared after lock_ on purpose: members are destroyed in reverse order, so the store is
    // gone before the folder is released.
    SiteStore store_;
};

// A backup that could not be kept did not stop the change; the user hears of it.
void WarnOfBackup(const SiteStore& store) {
    if (!store.BackupProblem().empty())
        Complain("warning: the change was made, but no backup was kept: " + store.BackupProblem());
}

// The row printed by both list and search. The record is opened with a count one past the user
// name's index, the last field printed. Stored text is converted to UTF-8 field by field on its
// way out.
void PrintListRow(std::string_view line) {
    const RecordView record(line, kUserNameField + 1);
    const auto field = [&record](int k) { return StoredTextAsUtf8(record.Field(k)); };
    std::cout << field(kNumberField) << '\t' << field(kSiteNameField) << '\t' << field(kSiteAddressField) << '\t'
              << field(kUserNameField) << '\n';
}

// Adds an s for every count but one: 0 gives "0 sites", 1 gives "1 site" and 2 gives "2 sites".
std::string Plural(std::size_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// Turns the options into a recipe for GeneratePassword. What is not given keeps the defaults of
// PasswordRecipe.
PasswordRecipe RecipeOf(const CommandLine& line) {
    PasswordRecipe recipe;
    if (line.Has("length")) {
        const std::string length = line.ValueOr("length", "");
        // Nine digits at most keep the value below the limit of a 32-bit int: 999999999 fits,
        // while ten digits might not. Only the form of the number is checked here, so 0 passes
        // this test.
        if (length.empty() || length.size() > 9 || length.find_first_not_of("0123456789") != std::string::npos)
            throw UsageError("The length must be a number.");
        recipe.length = std::stoi(length);
    }
    // Naming one group switches from the defaults to exactly the named groups. With --digits
    // --length 8 the other three become false and the password is eight digits; with --length 8
    // alone all four keep their defaults.
    if (line.Has("upper") || line.Has("lower") || line.Has("digits") || line.Has("symbols")) {
        recipe.upperCase = line.Has("upper");
        recipe.lowerCase = line.Has("lower");
        recipe.digits = line.Has("digits");
        recipe.symbols = line.Has("symbols");
    }
    return recipe;
}

int List(const CommandLine& line) {
    OpenedStore opened(line);
    for (const std::string_view site : opened.Store().SiteLines()) PrintListRow(site);
    return kExitSuccess;
}

// Without a field option the name, address and user name are searched. Once a field is named, only
// named fields count: --email alone turns the other three off. E-mail addresses are searched only
// when asked for.
int Search(const CommandLine& line) {
    const bool chosen = line.Has("name") || line.Has("address") || line.Has("user") || line.Has("email");
    OpenedStore opened(line);
    SiteStore& store = opened.Store();
    // The text goes in twice, as typed and converted by Utf8AsWindowsText, since stored text is
    // not necessarily UTF-8; PrintListRow converts in the other direction for the same reason.
    store.SearchSites(line.argument, Utf8AsWindowsText(line.argument), !chosen || line.Has("name"),
                      !chosen || line.Has("address"), !chosen || line.Has("user"), line.Has("email"));
    if (store.SearchHits().empty()) {
        Complain("No site matches \"" + line.argument + "\".");
        return kExitFailure;
    }
    // A hit is a position in SiteLines, not a site's number, so it is used as an index and the
    // number is read from the line itself.
    for (std::size_t k = 0; k < store.SearchHits().size(); ++k)
        PrintListRow(store.SiteLines()[static_cast<std::size_t>(store.SearchHits().Position(k))]);
    return kExitSuccess;
}

// The argument is looked up as a record number, and an unknown one ends with exit status 1. A
// damaged site is still printed and counts as success, with a warning on standard error after the
// fields.
int Show(const CommandLine& line) {
    OpenedStore opened(line);
    std::optional<SiteDetails> site = DetailsOf(opened.Store(), line.argument);
    if (!site) {
        Complain("No site has the number " + line.argument + ".");
        return kExitFailure;
    }
    std::cout << "Number: " << StoredTextAsUtf8(site->number) << "\nName: " << StoredTextAsUtf8(site->siteName)
              << "\nAddress: " << StoredTextAsUtf8(site->siteAddress)
              << "\nUser name: " << StoredTextAsUtf8(site->userName) << "\nE-mail: " << StoredTextAsUtf8(site->email)
              << "\nNewsletter: " << SubscribedText(site->subscribed)
              << "\nAdded: " << StoredTextAsUtf8(site->dateAdded)
              << "\nChanged: " << StoredTextAsUtf8(site->dateChanged) << '\n';
    // The password leaves the program only when it was asked for by name; without the option the
    // output does not even say that it was held back.
    if (line.Has("password")) std::cout << "Password: " << StoredTextAsUtf8(site->password) << '\n';
    std::fill(site->password.begin(), site->password.end(), '\0');
    // A damaged line is shown as far as it can be read, as the windows show it.
    if (site->damage) Complain("warning: site " + line.argument + " is damaged: " + site->damage->what());
    return kExitSuccess;
}

// The length and character groups come only with --generate.
void RequireRecipeWithGenerate(const CommandLine& line) {
    // Add and Edit call this before they open the store, so a wrong combination is refused before
    // the folder is locked or a password is asked for. Without this check, --length 30 next to a
    // typed password would be silently ignored.
    const bool recipeGiven = line.Has("length") || line.Has("upper") || line.Has("lower") || line.Has("digits") ||
                             line.Has("symbols");
    if (recipeGiven && !line.Has("generate"))
        throw UsageError("--length and the character groups go with --generate.");
}

// The name is the only field demanded as an option; the others fall back on the settings, and
// ValidateSite judges the completed entry. A refusal is printed with exit status 1, not treated as
// a usage error.
int Add(const CommandLine& line) {
    if (!line.Has("name")) throw UsageError("The command add needs --name. See \"corvalen-cli add --help\".");
    RequireRecipeWithGenerate(line);
    OpenedStore opened(line);
    // After the master password, which comes first on standard input.
    std::string password = line.Has("generate") ? GeneratePassword(RecipeOf(line)) : ReadPasswordFromInput();

    SiteStore& store = opened.Store();
    // Filled by the load in OpenedStore, so the defaults can only be used once the store is open.
    const ProgramSettings& defaults = store.Settings();
    SiteEntry site{line.ValueOr("name", ""),
                   line.ValueOr("address", defaults.WebPrefix),
                   line.ValueOr("user", defaults.DefaultUser),
                   line.ValueOr("email", defaults.DefaultEmail),
                   password,
                   line.Has("subscribed")};
    // The entry now holds its own copy, so the first one is cleared at once; the entry's copy
    // follows as soon as the site has been stored or refused.
    WipeText(password);
    const std::optional<SiteRefusal> refusal = ValidateSite(site);
    if (!refusal) store.AddSite(site);
    // Stands before the refusal is handled, so both outcomes pass through it.
    WipeText(site.password);
    if (refusal) {
        Complain(RefusalText(*refusal));
        return kExitFailure;
    }
    WarnOfBackup(store);
    // The number is given out by the store, not here. It is read back from the last line, which
    // relies on AddSite putting the new site at the end.
    std::cout << "Added site " << RecordNumberField(store.SiteLines().back()) << ".\n";
    return kExitSuccess;
}

// Works by reading the stored site, laying the given options over it and writing the whole entry
// back. Contradictory or empty requests are refused before the store is opened.
int Edit(const CommandLine& line) {
    RequireRecipeWithGenerate(line);
    if (line.Has("password") && line.Has("generate"))
        throw UsageError("--password and --generate cannot both be given.");
    if (line.Has("subscribed") && line.Has("not-subscribed"))
        throw UsageError("--subscribed and --not-subscribed cannot both be given.");
    const bool anything = line.Has("name") || line.Has("address") || line.Has("user") || line.Has("email") ||
                          line.Has("subscribed") || line.Has("not-subscribed") || line.Has("password") ||
                          line.Has("generate");
    if (!anything)
        throw UsageError("The command edit needs something to change. See \"corvalen-cli edit --help\".");
    OpenedStore opened(line);
    SiteStore& store = opened.Store();
    std::optional<SiteDetails> site = DetailsOf(store, line.argument);
    if (!site) {
        Complain("No site has the number " + line.argument + ".");
        return kExitFailure;
    }
    // A damaged line is not written over from what could be read of it.
    if (site->damage) {
        // By now the stored password has been read into the site, so it is cleared before the
        // exception leaves. This also comes before a new password is read, so nobody types one for
        // a site that cannot be changed.
        WipeText(site->password);
        throw *site->damage;
    }
    // After the master password, which comes first on standard input.
    if (line.Has("generate") || line.Has("password")) {
        // The old password is wiped before the assignment, which could otherwise drop its memory
        // with the text still in it.
        WipeText(site->password);
        site->password = line.Has("generate") ? GeneratePassword(RecipeOf(line)) : ReadPasswordFromInput();
    }
    // Three cases: --subscribed gives true, --not-subscribed gives false, and neither keeps the
    // stored answer. A stored answer that is missing counts as not subscribed.
    const bool subscribed =
        line.Has("subscribed") || (!line.Has("not-subscribed") && site->subscribed.value_or(false));
    // Each option that was given replaces its field and the others are filled from the stored
    // site. An option given with an empty value still counts as given, so ValidateSite is what
    // decides on empty fields.
    SiteEntry entry{line.ValueOr("name", site->siteName), line.ValueOr("address", site->siteAddress),
                    line.ValueOr("user", site->userName),  line.ValueOr("email", site->email),
                    site->password,                          subscribed};
    WipeText(site->password);
    const std::optional<SiteRefusal> refusal = ValidateSite(entry);
    try {
        // The same call as the Edit window's: the date added stays as read, byte for byte.
        if (!refusal) ReplaceSiteEntry(store, site->number, site->dateAdded, entry);
    } catch (...) {
        // The replacement may fail part way, for example on a write error. The entry's password is
        // cleared on that path too, then the same exception goes on to RunCorvalenCli.
        WipeText(entry.password);
        throw;
    }
    WipeText(entry.password);
    if (refusal) {
        Complain(RefusalText(*refusal));
        return kExitFailure;
    }
    WarnOfBackup(store);
    std::cout << "Changed site " << line.argument << ".\n";
    return kExitSuccess;
}

int Delete(const CommandLine& line) {
    OpenedStore opened(line);
    // DeleteSite tells by its result whether the number existed, so no separate lookup is needed,
    // and an unknown number gives exit status 1.
    if (!opened.Store().DeleteSite(line.argument)) {
        Complain("No site has the number " + line.argument + ".");
        return kExitFailure;
    }
    WarnOfBackup(opened.Store());
    std::cout << "Deleted site " << line.argument << ".\n";
    return kExitSuccess;
}

// The file is read and parsed before the store is opened. A file that is not a known export, or
// holds nothing to add, therefore fails without a master password being asked for or the data
// folder being locked.
int Import(const CommandLine& line) {
    const std::string& file = line.argument;
    const std::string bytes = ReadWholeFile(file);
    CsvSiteImport import;
    try {
        import = ReadCsvSiteImport(bytes);
    } catch (const StoreError& error) {
        // Caught here rather than in RunCorvalenCli so that the message can name the file.
        Complain(file + ": " + error.what());
        return kExitFailure;
    }
    // Skipped rows are only reported. As long as one site remains, the import goes on and ends
    // with success: 10 good rows and 2 skipped ones give two complaints and "Imported 10 sites".
    for (const SkippedCsvRow& row : import.skipped)
        Complain(file + " line " + std::to_string(row.line) + " left out: " + row.reason + ".");
    if (import.sites.empty()) {
        Complain(file + " holds no site that can be added, so nothing was imported.");
        return kExitFailure;
    }
    OpenedStore opened(line);
    // All sites go in with one call, so a single backup warning covers the whole import.
    opened.Store().AddSites(import.sites);
    WarnOfBackup(opened.Store());
    std::cout << "Imported " << Plural(import.sites.size(), "site") << " from a " << CsvExportKindName(import.kind)
              << " export.\n";
    return kExitSuccess;
}

// Whether path names what standard output writes to (/dev/stdout, say).
bool IsStandardOutput(const std::string& path) {
    struct stat named {}, output {};
    // Device and inode together identify a file whatever path leads to it, and stat follows links,
    // so /dev/stdout is recognised. A file that does not exist yet makes stat fail, and the answer
    // is then no.
    return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 &&
           named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

// The CSV text is complete in memory before anything is written, so a failure while it is being
// built leaves the target untouched.
int Export(const CommandLine& line) {
    const std::string& file = line.argument;
    OpenedStore opened(line);
    const SiteStore& store = opened.Store();
    const std::string csv = SitesAsCsv(store.SiteLines(), store.CodedPasswords());
    const std::string exported = "Exported " + Plural(store.SiteLines().size(), "site");
    if (file == "-") {
        // A lone dash means standard output. The report then goes to standard error, as a line of
        // text among the rows would spoil the CSV for the program reading it.
        WriteToStream(STDOUT_FILENO, csv);
        std::cerr << exported << " to standard output.\n";
        Complain("warning: the export holds your passwords in the clear.");
        return kExitSuccess;
    }
    // The report goes where it does not mix with the sites.
    std::ostream& report = IsStandardOutput(file) ? std::cerr : std::cout;
    WritePrivateFile(file, csv);
    report << exported << " to " << file << ".\n";
    Complain("warning: " + file + " holds your passwords in the clear; delete it once it has been imported.");
    return kExitSuccess;
}

int Merge(const CommandLine& line) {
    // The true lets the store open although its two files are out of step, a state in which the
    // other commands stop.
    OpenedStore opened(line, true);
    SiteStore& store = opened.Store();
    // A vault's copies are merged by its unlock already.
    const ConflictMerge merge =
        opened.UnlockMerge().copiesMerged > 0 ? opened.UnlockMerge() : store.MergeConflictCopies();
    // No merged copy has two meanings. Copies that are present but incomplete give exit status 1,
    // so a script can try again later; no copies at all is a success with nothing to do.
    if (merge.copiesMerged == 0) {
        if (store.HasConflictCopies()) {
            Complain("Conflicting copies lie beside the files, but none of them is a whole pair yet (the sync tool "
                     "may still be bringing them); nothing was merged.");
            return kExitFailure;
        }
        std::cout << "No conflicting copies to merge.\n";
        return kExitSuccess;
    }
    WarnOfBackup(store);
    std::cout << merge.Summary() << '\n';
    return kExitSuccess;
}

// A new master password: twice at a terminal, once from a script.
std::string ReadNewMasterPassword(const CommandLine& line) {
    std::string password = ReadMasterPassword(line, "New master password: ");
    // Reaching the second prompt means standard input is a terminal, since ReadMasterPassword
    // would have thrown otherwise. The comparison is kept in a bool so the second text can be
    // wiped before the outcome is acted on.
    if (!ScriptGivesPasswords(line)) {
        std::string again = ReadPasswordFromInput("New master password again: ");
        const bool same = again == password;
        WipeText(again);
        if (!same) {
            WipeText(password);
            throw StoreError("The two new master passwords are not the same; nothing was changed.");
        }
    }
    // Checked after the comparison, so it covers both ways of giving the password; pressing Enter
    // twice at the terminal matches but is still refused.
    if (password.empty()) throw StoreError("The master password must not be empty; nothing was changed.");
    // The estimate is information only: a weak password is reported but accepted. It goes to
    // standard error, away from the command's result.
    std::cerr << "Strength: " << EstimateStrength(password).text << "\n";
    return password;
}

// Turns --kdf-seconds into key derivation settings. An empty result means the option was not
// given, and the choice is left to TurnOnVault or ChangeMasterPassword.
std::optional<VaultKdf> KdfOf(const CommandLine& line) {
    if (!line.Has("kdf-seconds")) return std::nullopt;
    double seconds = 0;
    try {
        std::size_t used = 0;
        const std::string text = line.ValueOr("kdf-seconds", "");
        seconds = std::stod(text, &used);
        // Text left over after the number is refused: for "1.5x" stod uses 3 of 4 characters. The
        // range is written as a negated test so that "nan", which compares false with everything,
        // is refused as well.
        if (used != text.size() || !(seconds >= 0 && seconds <= 60)) throw std::invalid_argument(text);
    } catch (const std::logic_error&) {
        throw UsageError("The value of --kdf-seconds must be a number of seconds from 0 to 60.");
    }
    // Zero takes the fixed minimum without any tuning; another value, such as 2, is handed to
    // TuneVaultKdf as the wanted time.
    return seconds == 0 ? kMinimumVaultKdf : TuneVaultKdf(seconds);
}

// The time option is checked first, so a bad value is refused before a password is asked for.
// Whether the new password sets or changes the protection depends on HasVault, not on an option.
int Passwd(const CommandLine& line) {
    const std::optional<VaultKdf> kdf = KdfOf(line);
    OpenedStore opened(line);
    SiteStore& store = opened.Store();
    if (line.Has("off")) {
        if (!store.HasVault()) {
            Complain("No master password is set; the sites are readable already.");
            return kExitFailure;
        }
        // The password that OpenedStore read is used again, so --off takes just one password from
        // a script.
        store.TurnOffVault(opened.MasterPassword());
        std::cout << "The master password is removed: the sites are in readable files again.\n";
        return kExitSuccess;
    }
    std::string password = ReadNewMasterPassword(line);
    try {
        if (store.HasVault()) {
            store.ChangeMasterPassword(opened.MasterPassword(), password, kdf);
            std::cout << "The master password is changed.\n";
        } else {
            store.TurnOnVault(password, kdf);
            std::cout << "The master password is set: the sites are encrypted in " << kVaultFileName
                      << ", and the readable files are removed.\n";
        }
    } catch (...) {
        // Clears the new password when encrypting fails; the success path does the same after the
        // try block.
        WipeText(password);
        throw;
    }
    WipeText(password);
    return kExitSuccess;
}

// The result of PrintPasswordHealth is true when there are findings, so it maps to exit status 1,
// which a script can test. An empty file name stands for no breach list.
int Health(const CommandLine& line) {
    OpenedStore opened(line);
    const SiteStore& store = opened.Store();
    return PrintPasswordHealth(store.SiteLines(), store.CodedPasswords(), line.ValueOr("breached", ""))
               ? kExitFailure
               : kExitSuccess;
}

// Opens no store, so it needs neither the data folder nor a master password and also works while
// another process holds the lock.
int Generate(const CommandLine& line) {
    std::cout << GeneratePassword(RecipeOf(line)) << '\n';
    return kExitSuccess;
}

// Install and uninstall work on the home folder and return before the data folder is worked out;
// list and remove work on the associations in the data folder. An action that matches none of them
// falls through to the usage error at the end.
int Browser(const CommandLine& line) {
    const std::string& action = line.argument;
    if (action == "install" || action == "uninstall") {
        const char* homeVariable = std::getenv("HOME");
        // The variable may be unset, and getenv then returns a null pointer, from which no string
        // may be built. It becomes an empty text, which the next line refuses unless --home was
        // given.
        const std::string home = line.ValueOr("home", homeVariable ? homeVariable : "");
        if (home.empty()) throw UsageError("HOME is not set; give the folder with --home.");
        const std::vector<std::string> files =
            action == "install" ? InstallHostManifests(home, ProgramFolder() + "/corvalen-browser")
                                : UninstallHostManifests(home);
        for (const std::string& file : files) std::cout << file << '\n';
        return kExitSuccess;
    }
    const std::string folder = line.folder.empty() ? ProgramFolder() : line.folder;
    if (action == "list") {
        for (const Association& association : BrowserAccess(folder).Associations())
            std::cout << association.id << '\t' << association.added << '\t' << association.browser << '\n';
        return kExitSuccess;
    }
    if (action == "remove") {
        if (!line.Has("id")) throw UsageError("remove needs the association's --id (see browser list).\nSee \"corvalen-cli browser --help\".");
        // Removing changes stored data, so the folder is locked first and stays locked until this
        // block ends. No OpenedStore is built, because the sites and their master password are not
        // needed.
        DataFilesLock lock;
        TakeDataFolder(lock, folder);
        if (!BrowserAccess(folder).Remove(line.ValueOr("id", ""))) {
            Complain("No browser is associated with the id " + line.ValueOr("id", "") + ".");
            return kExitFailure;
        }
        std::cout << "The browser can no longer ask for accounts.\n";
        return kExitSuccess;
    }
    throw UsageError("Unknown action \"" + action +
                     "\": install, uninstall, list or remove.\nSee \"corvalen-cli browser --help\".");
}

using CommandRunner = int (*)(const CommandLine&);

// The names must match those in CommandSyntaxes. A command added only there would be parsed and
// shown in the help, but this would return a null pointer and RunCorvalenCli would call it.
CommandRunner RunnerOf(std::string_view command) {
    static const std::pair<std::string_view, CommandRunner> runners[] = {
        {"list", &List},     {"search", &Search}, {"show", &Show},     {"add", &Add},
        {"edit", &Edit},     {"delete", &Delete}, {"import", &Import}, {"export", &Export}, {"merge", &Merge},
        {"passwd", &Passwd}, {"generate", &Generate}, {"browser", &Browser}, {"health", &Health}};
    for (const auto& [name, runner] : runners)
        if (name == command) return runner;
    return nullptr;
}

// For show this gives "Usage: corvalen-cli [--folder DIR] show [OPTIONS] NUMBER"; a command
// without an argument ends after [OPTIONS].
std::string UsageOf(const CommandSyntax& syntax) {
    std::string usage = "Usage: ";
    usage.append(kProgramName).append(" [--folder DIR] ").append(syntax.name);
    if (!syntax.options.empty()) usage += " [OPTIONS]";
    if (!syntax.argumentName.empty()) usage.append(" ").append(syntax.argumentName);
    return usage;
}

// Prints two columns, the right one aligned behind the longest entry on the left. The first pass
// finds that width and the second prints.
void PrintTable(const std::vector<std::pair<std::string, std::string_view>>& rows) {
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    for (const auto& [left, right] : rows) {
        // Two spaces, the left text and its padding always add up to width + 5. In the help of
        // generate the longest flag is "--folder DIR" with 12 characters, so "--upper" gets 12 + 3
        // - 7 = 8 spaces and its text starts after 17. The subtraction cannot go below 3, as width
        // is the largest size.
        std::cout << "  " << left << std::string(width + 3 - left.size(), ' ');
        // Help texts carry their own line breaks. Printing them by character lets each break be
        // followed by the same width + 5 spaces, which keeps continued lines under the first.
        for (const char c : right) {
            std::cout << c;
            if (c == '\n') std::cout << std::string(width + 5, ' ');
        }
        std::cout << '\n';
    }
}

// The left column is built as strings that the rows own, while the right column only views text in
// the static command table, which outlives this call.
void PrintCommandHelp(const CommandSyntax& syntax) {
    std::cout << UsageOf(syntax) << "\n\n" << syntax.description << "\n\nOptions:\n";
    std::vector<std::pair<std::string, std::string_view>> rows;
    for (const OptionSyntax& option : syntax.options) {
        std::string flag = "--";
        flag.append(option.name);
        if (!option.valueName.empty()) flag.append(" ").append(option.valueName);
        rows.emplace_back(std::move(flag), option.help);
    }
    // The folder and help options are not part of any command's table entry, so they are added by
    // hand here; a change to either must be made here as well.
    rows.emplace_back("--folder DIR", "Work on the data files in DIR, not in the folder of this program.");
    rows.emplace_back("-h, --help", "Show this help.");
    PrintTable(rows);
}

void PrintProgramHelp() {
    std::cout << "Usage: " << kProgramName << " [--folder DIR] COMMAND [OPTIONS] [ARGUMENT]\n\n"
              << "Works on Corvalen's sites from a terminal or a script: the data files in the\n"
                 "folder of this program, or in DIR. While Corvalen itself runs on the same\n"
                 "files, every command but generate is refused.\n\nCommands:\n";
    std::vector<std::pair<std::string, std::string_view>> rows;
    for (const CommandSyntax& syntax : CommandSyntaxes())
        rows.emplace_back(std::string(syntax.name) + (syntax.argumentName.empty() ? "" : " ") +
                              std::string(syntax.argumentName),
                          syntax.summary);
    PrintTable(rows);
    std::cout << "\n\"" << kProgramName << " COMMAND --help\" tells more of a command.\n"
              << "Exit status: 0 on success, 1 when the command failed, 2 for a wrong command line.\n";
}

}  // namespace

// Help is answered before a command runs, so it needs no data folder and no password. When help is
// not asked for, the code relies on ReadCommandLine to have set a command or thrown, because the
// pointer is used without a further test.
int RunCorvalenCli(const std::vector<std::string>& words) {
    try {
        const CommandLine line = ReadCommandLine(words, CommandSyntaxes());
        if (line.help) {
            if (line.command) {
                PrintCommandHelp(*line.command);
            } else {
                PrintProgramHelp();
            }
            return kExitSuccess;
        }
        return RunnerOf(line.command->name)(line);
    } catch (const UsageError& error) {
        // A wrong command line gives its own exit status, 2, so that a script can tell it from a
        // command that was understood but failed, which gives 1.
        Complain(error.what());
        return kExitUsage;
    } catch (const StoreError& error) {
        Complain(error.what());
        return kExitFailure;
    }
}
