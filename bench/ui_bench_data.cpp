/*
 * Generates the sites the window benchmarks run on, writes them as a data folder, and holds two
 * measuring helpers: a plain read and split of the data files, and the peak memory of the process.
 * A caller asks SitesFolder for a size; the first request generates the sites, encodes their
 * passwords and writes the three files, and later ones get the same path. The kind of names is a
 * setting shared by the whole process and read only at that first request, so it has to be set
 * before a folder of that size is asked for.
 */
#include "ui_bench_data.h"

#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <memory>
#include <iterator>
#include <random>
#include <sstream>

#include "store/Coders.h"
#include "store/tb_functions.h"

namespace {

// Binary mode keeps the "\r\n" line ends as they are in the file. A file that cannot be opened
// reads as an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Word(std::mt19937& random, int minLength, int maxLength) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Both bounds are included: lengths run from minLength to maxLength, and 0 to 51 covers the 52
    // letters but not the zero byte that ends the array.
    std::uniform_int_distribution<int> length(minLength, maxLength), letter(0, 51);
    std::string word(std::size_t(length(random)), ' ');
    for (char& c : word) c = letters[letter(random)];
    return word;
}

}  // namespace

namespace {

struct SiteText {
    std::string name, address, user, email, password;
};

SiteText GeneratedSite(std::mt19937& random, int number) {
    SiteText site;
    site.name = Word(random, 4, 14) + (number % 2 == 0 ? " Shop" : " Forum");
    site.address = "https://www." + Word(random, 5, 12) + ".example.com/login";
    site.user = Word(random, 4, 10);
    site.email = site.user + "@mail.example.org";
    site.password = Word(random, 6, 14);
    return site;
}

// The compiler takes n from the array itself, so words can be added to a list without a count to
// keep in step. The upper bound is included, hence n - 1.
template <std::size_t n>
const char* Pick(std::mt19937& random, const char* const (&words)[n]) {
    return words[std::uniform_int_distribution<std::size_t>(0, n - 1)(random)];
}

// Changes A to Z only. The bytes of a UTF-8 letter pass through untouched, so "Z\xC3\xBCrich"
// loses just its capital Z, and the \xC3\x85 that opens another word stays a capital.
std::string Lower(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return text;
}

// Names as people write them: two common words and a number, so that most
// names share their first eight bytes with thousands of others; e-mails from
// a small pool, so that many are the same address.
SiteText RealLookingSite(std::mt19937& random) {
    static const char* const kWords[] = {
        "Mail",  "Shop",   "Bank",   "Travel", "News",   "Forum",  "Cloud",  "Games",  "Music", "Photo",
        "Video", "Books",  "Sport",  "Health", "Home",   "Auto",   "Jobs",   "Food",   "Wiki",  "Chat",
        "Social", "Market", "Store", "Ticket", "Hotel",  "Flight", "Energy", "Phone",  "Tax",   "School",
        "Library", "Car",  "Garden", "Pet",    "Fashion", "Beauty", "Crypto", "Insurance", "Dev", "Radio"};
    // UTF-8, as a file written on another system brings them.
    static const char* const kWordsBeyondAscii[] = {"Caf\xC3\xA9", "M\xC3\xBCller", "Z\xC3\xBCrich",
                                                    "\xC3\x85ngstr\xC3\xB6m", "\xC5\x81\xC3\xB3" "d\xC5\xBA"};
    // A hex escape swallows every hex digit after it. The r after \xBC ends it here, but a letter
    // from a to f would need the literal split in two, as is done before the d in the list above.
    static const char* const kFirstNames[] = {
        "anna", "anne", "andreas", "andrea", "john", "johanna", "maria", "marie", "mark", "martin",
        "peter", "petra", "paul", "paula", "sarah", "sara", "thomas", "tom", "michael", "michelle",
        "laura", "lars", "julia", "julian", "eva", "emma", "david", "daniel", "j\xC3\xBCrgen", "zo\xC3\xAB"};
    static const char* const kLastNames[] = {"schmidt", "smith", "miller", "meyer", "jones", "brown",
                                             "garcia", "martin", "novak", "rossi", "dubois", "larsen"};
    static const char* const kDomains[] = {"@mail.example.org", "@gmail.example.com", "@web.example.de"};
    static const char* const kSeasons[] = {"Summer", "Winter", "Spring", "Autumn", "Password", "Welcome"};
    std::uniform_int_distribution<int> percent(0, 99), number(1, 999), year(1970, 2026);

    SiteText site;
    const std::string first = Pick(random, kWords);
    const std::string second = percent(random) < 3 ? Pick(random, kWordsBeyondAscii) : Pick(random, kWords);
    const std::string digits = std::to_string(number(random));
    site.name = first + " " + second + " " + digits;
    if (percent(random) < 10) site.name = Lower(site.name);
    site.address = "https://www." + Lower(first) + Lower(second) + digits + ".example.com/login";
    const std::string given = Pick(random, kFirstNames);
    site.user = given + "." + Lower(second) + digits;
    // Works because every entry of kFirstNames begins with a plain lower-case letter. A first name
    // starting with a UTF-8 letter would have one byte of it changed and become invalid text.
    if (percent(random) < 5) site.user[0] = char(site.user[0] - 'a' + 'A');
    // The pool is 30 first names, 12 last names and 3 domains, 1,080 addresses. At 100,000 sites
    // about 70,000 draw from it, some 65 to an address; the others build theirs on the user name,
    // capital included.
    site.email = percent(random) < 70 ? given + "." + Pick(random, kLastNames) + Pick(random, kDomains)
                                      : site.user + Pick(random, kDomains);
    site.password = percent(random) < 50 ? Word(random, 8, 14)
                                         : std::string(Pick(random, kSeasons)) + std::to_string(year(random)) + "!";
    return site;
}

// Read by SitesFolder when it writes a folder. WriteBenchSites goes by its own argument instead.
SiteNames benchSiteNames = SiteNames::Generated;

}  // namespace

void WriteBenchSites(const std::string& folder, int sites, SiteNames names) {
    // Seeded anew on each call, so for one kind of names a small folder holds the same sites as
    // the beginning of a larger one.
    std::mt19937 random(20070305);
    std::string lines, coded;
    lines.reserve(std::size_t(sites) * 110);
    coded.reserve(std::size_t(sites) * 20);
    for (int number = 0; number < sites; ++number) {
        const SiteText site = names == SiteNames::Generated ? GeneratedSite(random, number) : RealLookingSite(random);
        TUUeCoder coder;
        coder.Encode(site.password);
        // Line k here and line k of coded are the same site, so each pass adds exactly one line to
        // both. Nothing the generators make contains "|" or a line break, which keeps the line at
        // eight fields.
        lines += std::to_string(number) + "|" + site.name + "|" + site.address + "|" + site.user + "|" + site.email +
                 "|" + (number % 3 == 0 ? "-1" : "0") + "|05.03.2007|09.03.2007\r\n";
        coded += coder.Coded + "\r\n";
    }
    std::ofstream(folder + "/passwords.cvl", std::ios::binary) << lines;
    std::ofstream(folder + "/encoded.cvl", std::ios::binary) << coded;
    // Numbers 0 to sites - 1 are taken, so the next one equals the count; with no sites both data
    // files are empty and next is 0.
    std::ofstream(folder + "/settings.cvl", std::ios::binary)
        << "[index]\r\nnext=" << sites << "\r\ntotal=" << sites << "\r\n[main]\r\nexit=0\r\n[visual]\r\nsplash=0\r\n";
}

void SetBenchSiteNames(SiteNames names) { benchSiteNames = names; }
SiteNames BenchSiteNames() { return benchSiteNames; }

bool TakeSiteNamesArgument(int& argc, char** argv) {
    int kept = 1;
    bool known = true;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument.rfind("--names=", 0) != 0) {
            // Closes the gaps in place. kept never passes k, so no argument is overwritten before
            // it has been looked at: a program name, "--names=real" and one more option end as two
            // entries. An unknown --names value is taken out as well, and of several valid ones
            // the last counts.
            argv[kept++] = argv[k];
            continue;
        }
        if (argument == "--names=real") SetBenchSiteNames(SiteNames::RealLooking);
        else if (argument == "--names=generated") SetBenchSiteNames(SiteNames::Generated);
        else known = false;
    }
    argc = kept;
    return known;
}

const char* SiteNamesCaption() {
    return benchSiteNames == SiteNames::Generated ? "generated names" : "real-looking names";
}

long long ReadAndSplitDataFiles(const std::string& folder) {
    const std::string coded = ReadWhole(folder + "/encoded.cvl");
    const std::string text = ReadWhole(folder + "/passwords.cvl");
    // Starting from the size of the encoded file makes the result depend on both reads.
    long long fields = static_cast<long long>(coded.size());
    TTbfunc functions;
    std::size_t start = 0;
    while (start < text.size()) {
        // Ends a line at "\r\n", a lone "\r" or a lone "\n". In "1|A\r\n2|B" the first end is 3
        // and the two steps below move start to 5, past both characters, so no empty line is
        // counted between them.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        fields += static_cast<long long>(functions.Split(text.substr(start, end - start), "|").size());
        start = end;
        if (start < text.size() && text[start] == '\r') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    return fields;
}

long long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // Skips the six characters of the label; reading a number then passes over the blanks
            // and stops before the unit. Where the status file or this entry does not exist, the
            // result is -1.
            std::istringstream fields(line.substr(6));
            long long kb = 0;
            fields >> kb;
            return kb;
        }
    }
    return -1;
}

const std::string& SitesFolder(int sites) {
    // QTemporaryDir deletes its folder when destroyed, so it is kept beside the path for as long
    // as the map lives. The path is stored as a string of its own because the function returns a
    // reference to it.
    struct Folder {
        QTemporaryDir dir;
        std::string path;
    };
    static std::map<int, std::unique_ptr<Folder>> folders;
    auto& folder = folders[sites];
    if (!folder) {
        folder = std::make_unique<Folder>();
        folder->path = folder->dir.path().toStdString();
        WriteBenchSites(folder->path, sites, benchSiteNames);
    }
    return folder->path;
}
