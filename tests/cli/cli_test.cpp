/*
 * Runs the built command-line program on throwaway data folders and compares its exit status,
 * output and error text with what is expected. The fixture fills a folder through the store
 * library, Run hands that folder to the program, and the tests open it again with the library to
 * see what was really stored. Tests of refused calls compare the bytes of the data files before
 * and after. In the expected results, status 1 marks a request that was understood but could not
 * be met, and status 2 a command line that is put wrongly. Further tests cover a full disk, export
 * targets, locking and browser manifests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <functional>
#include <future>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "browser_link/browser_access.h"
#include "cli_process.h"
#include "store/Coders.h"
#include "store/line_file.h"
#include "store/csv_import.h"
#include "store/data_lock.h"
#include "store/record_line.h"
#include "store/site_details.h"
#include "store/sitestore.h"
#include "store/tb_functions.h"
#include "imported_site_printer.h"
#include "test_folder.h"

namespace {

using Words = std::vector<std::string>;

// Gives the bytes as they are stored, with no change of character set, so the expected values
// below must be in the form that the site was written in.
std::string Plain(std::string_view coded) { return DecodePassword(coded); }

// A data folder with three sites (the third written on Windows) and
// default values in the settings.
class CliTest : public ::testing::Test {
protected:
    TestFolder folder;
    TestFolder elsewhere;  // for the CSV files, outside the data folder
    // The date that sites added or changed during a test are expected to carry.
    std::string today = TTbfunc().TodayText();

    void SetUp() override {
        SiteStore store(folder.Path());
        store.LoadRegs();
        // The sites get the numbers 0, 1 and 2 in this order, and the tests address them by those
        // numbers. The values are name, address, user name, e-mail, password and newsletter flag.
        store.AddSite({"News", "http://news.example", "joe", "joe@example.org", "n3ws", true});
        // The password contains the character that separates the fields of a site line. It is
        // refused in names and e-mails but must survive in a password.
        store.AddSite({"Forum", "https://forum.example", "mary", "", "f|orum", false});
        // The accented letter is the single byte E9 here, while the program is expected to print
        // it as UTF-8, the two bytes C3 A9.
        store.AddSite({"Caf\xE9", "", "sam", "", "caf\xE9", false});
        // These three defaults are what add is expected to fill in when the address, the user name
        // or the e-mail is not given.
        store.Settings().WebPrefix = "http://";
        store.Settings().DefaultUser = "me";
        store.Settings().DefaultEmail = "me@example.org";
        store.SaveSettings();
    }

    // The folder option goes in front of the command word, so a test passes just the command and
    // what follows it.
    CliRun Run(Words arguments, const std::string& input = "") const {
        arguments.insert(arguments.begin(), {"--folder", folder.Path()});
        return RunCli(arguments, input);
    }
    // A fresh store reads the files again, so it shows what the program wrote and not what an
    // earlier store object still had in memory.
    SiteStore Reloaded() const {
        SiteStore store(folder.Path());
        store.LoadRegs();
        return store;
    }
    // Tests compare this text before and after a call that must change nothing. It joins the site
    // lines, the coded passwords and the settings, so a half-finished change that reached just one
    // of the files shows too.
    std::string DataFiles() const {
        return folder.Read("passwords.cvl") + folder.Read("encoded.cvl") + folder.Read("settings.cvl");
    }
};

// One call and its full result. Both texts are compared whole, so an unexpected extra line fails
// the case.
struct Expected {
    Words arguments;
    int status;
    std::string out, err;
};

// The cases run in order on the same folder, so a later one sees what an earlier one did. The
// caller supplies run, which decides whether a folder or an input goes with the arguments. A
// failed case does not stop the ones after it.
void ExpectRuns(const std::vector<Expected>& cases, const std::function<CliRun(const Words&)>& run) {
    for (const Expected& c : cases) {
        const CliRun result = run(c.arguments);
        const std::string call = testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, c.status) << call << "\n" << result.err;
        EXPECT_EQ(result.out, c.out) << call;
        EXPECT_EQ(result.err, c.err) << call;
    }
}

TEST_F(CliTest, ListSearchAndShowReadTheSites) {
    const std::string news = "0\tNews\thttp://news.example\tjoe\n";
    const std::string forum = "1\tForum\thttps://forum.example\tmary\n";
    // The empty address still takes its column, hence the two tabs in a row.
    const std::string cafe = "2\tCaf\xC3\xA9\t\tsam\n";
    const std::string newsDetails = "Number: 0\nName: News\nAddress: http://news.example\nUser name: joe\n"
                                    "E-mail: joe@example.org\nNewsletter: yes\nAdded: " + today + "\nChanged: " +
                                    today + "\n";
    // A plain search covers name, address and user name but not the e-mail: "example.org" finds
    // nothing, though News has it in its e-mail, and --email finds it. Field options narrow the
    // search, so "mary", a user name, is not found by --name and --address. For --user, "o"
    // matches joe but neither mary nor sam. Numbers are matched as text, so "00" is not site 0.
    ExpectRuns(
        {
            {{"list"}, 0, news + forum + cafe, ""},
            {{"search", "example"}, 0, news + forum, ""},
            {{"search", "mary"}, 0, forum, ""},
            {{"search", "--user", "o"}, 0, news, ""},
            {{"search", "--email", "example.org"}, 0, news, ""},
            {{"search", "--name", "--address", "mary"}, 1, "", "corvalen-cli: No site matches \"mary\".\n"},
            {{"search", "example.org"}, 1, "", "corvalen-cli: No site matches \"example.org\".\n"},
            {{"search", "Caf\xC3\xA9"}, 0, cafe, ""},
            {{"show", "0"}, 0, newsDetails, ""},
            {{"show", "0", "--password"}, 0, newsDetails + "Password: n3ws\n", ""},
            {{"show", "--password", "1"}, 0,
             "Number: 1\nName: Forum\nAddress: https://forum.example\nUser name: mary\nE-mail: \nNewsletter: no\n"
             "Added: " + today + "\nChanged: " + today + "\nPassword: f|orum\n",
             ""},
            {{"show", "2", "--password"}, 0,
             "Number: 2\nName: Caf\xC3\xA9\nAddress: \nUser name: sam\nE-mail: \nNewsletter: no\nAdded: " + today +
                 "\nChanged: " + today + "\nPassword: caf\xC3\xA9\n",
             ""},
            {{"show", "00"}, 1, "", "corvalen-cli: No site has the number 00.\n"},
        },
        [&](const Words& arguments) { return Run(arguments); });
}

TEST_F(CliTest, AddReadsThePasswordFromStandardInputAndTakesTheDefaults) {
    // Only the first line of the input is the password, without its line end, whether that is CR
    // LF or LF. The second call below sends no line end at all, and that must work too.
    const CliRun added = Run({"add", "--name", "Shop", "--subscribed"}, "s3cret phrase\r\nnext line\n");
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "Added site 3.\n");
    // The name is given as --name=Bank here and as two words above; both forms must be accepted.
    const CliRun full = Run({"add", "--name=Bank", "--address", "https://bank.example", "--user", "ann", "--email",
                             "ann@example.org"},
                            "pw");
    EXPECT_EQ(full.out, "Added site 4.\n") << full.err;

    const SiteStore store = Reloaded();
    ASSERT_EQ(store.SiteLines().size(), 5u);
    // Address, user name and e-mail were left out, so they come from the settings made in SetUp.
    EXPECT_EQ(store.SiteLines()[3],
              BuildRecordLine("3", "Shop", "http://", "me", "me@example.org", true, today, today));
    EXPECT_EQ(Plain(store.CodedPasswords()[3]), "s3cret phrase");
    EXPECT_EQ(store.SiteLines()[4],
              BuildRecordLine("4", "Bank", "https://bank.example", "ann", "ann@example.org", false, today, today));
    EXPECT_EQ(Plain(store.CodedPasswords()[4]), "pw");
    // Two sites were added after 0, 1 and 2, so the counter kept in the settings must have moved
    // on by two.
    EXPECT_EQ(store.NextNumber(), 5);
}

TEST_F(CliTest, AddWithAGeneratedPasswordStoresIt) {
    const CliRun added = Run({"add", "--name", "Shop", "--generate", "--length", "32"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "Added site 3.\n");
    // No input was given, so the 32 characters can only come from the generator. The password is
    // not printed, which is why its length is read from the store.
    EXPECT_EQ(Plain(Reloaded().CodedPasswords()[3]).size(), 32u);
}

TEST_F(CliTest, AnAddThatCannotBeStoredChangesNothing) {
    const std::string before = DataFiles();
    const std::string seeAdd = " See \"corvalen-cli add --help\".\n";
    // The second value of each pair is the standard input. In the first two cases only the
    // password is missing, once through no input and once through an empty line, since the user
    // name has a default. The NUL case gives its length of 4, because a string made from the bare
    // literal would end at the NUL.
    const std::pair<Expected, std::string> cases[] = {
        {{{"add", "--name", "Shop"}, 1, "", "corvalen-cli: A site needs a name, a user name and a password.\n"}, ""},
        {{{"add", "--name", "Shop"}, 1, "", "corvalen-cli: A site needs a name, a user name and a password.\n"},
         "\n"},
        {{{"add", "--name", "", "--user", "u"}, 1, "",
          "corvalen-cli: A site needs a name, a user name and a password.\n"},
         "pw"},
        {{{"add", "--name", "A|B"}, 1, "",
          "corvalen-cli: The name must not contain the character \"|\" or a line break.\n"},
         "pw\n"},
        {{{"add", "--name", "A", "--email", "x\ny"}, 1, "",
          "corvalen-cli: The e-mail must not contain the character \"|\" or a line break.\n"},
         "pw\n"},
        {{{"add", "--name", "A"}, 1, "", "corvalen-cli: The password must not contain a NUL byte.\n"},
         std::string("p\0w\n", 4)},
        {{{"add", "--user", "u"}, 2, "", "corvalen-cli: The command add needs --name." + seeAdd}, "pw\n"},
        {{{"add", "--name", "A", "--length", "8"}, 2, "",
          "corvalen-cli: --length and the character groups go with --generate.\n"},
         "pw\n"},
        {{{"add", "--name", "A", "--generate", "--length", "eight"}, 2, "",
          "corvalen-cli: The length must be a number.\n"},
         ""},
    };
    // The files are compared after each case, so a change is reported with the call that made it.
    for (const auto& [c, input] : cases) {
        const CliRun result = Run(c.arguments, input);
        EXPECT_EQ(result.status, c.status) << testing::PrintToString(c.arguments);
        EXPECT_EQ(result.out, c.out) << testing::PrintToString(c.arguments);
        EXPECT_EQ(result.err, c.err) << testing::PrintToString(c.arguments);
        EXPECT_EQ(DataFiles(), before) << testing::PrintToString(c.arguments);
    }
}

// A small file system of its own, filled to the last byte (needs root to mount).
class FullDisk {
public:
    FullDisk() {
        // Without root nothing is created, and Ready stays false so that the test can skip itself.
        // mkdtemp writes the final name into the array, which is why it is not a constant.
        if (::geteuid() != 0) return;
        char name[] = "/tmp/corvalen-full-XXXXXX";
        if (!::mkdtemp(name)) return;
        path_ = name;
        mounted_ = std::system(("mount -t tmpfs -o size=256k tmpfs '" + path_ + "' 2>/dev/null").c_str()) == 0;
    }
    // The unmount comes first, because a directory in use as a mount point cannot be removed. If
    // only the mount failed, the empty directory is still taken away.
    ~FullDisk() {
        if (mounted_) [[maybe_unused]] const int ignored = std::system(("umount '" + path_ + "'").c_str());
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    bool Ready() const { return mounted_; }
    const std::string& Path() const { return path_; }
    // Must come after the test has stored its sites, since it leaves no room for them. Whole
    // blocks are written until one is refused, then a single byte is tried for what may remain.
    void Fill() const {
        const int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::write(fd, block.data(), 1);
        ::fsync(fd);
        ::close(fd);
    }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST(CliDiskTest, AnAddOnAFullDiskIsRefusedNamingTheDiskAndTheFileAndChangesNothing) {
    FullDisk disk;
    if (!disk.Ready()) GTEST_SKIP() << "a small file system of its own needs root";
    {
        // The store lives in its own block, so it is gone before the disk is filled and the
        // program is started.
        SiteStore store(disk.Path());
        store.LoadRegs();
        store.KeepBackups(false);
        store.AddSite({"News", "http://news.example", "joe", "", "n3ws", false});
    }
    // The usual helpers read from a TestFolder, and these files are on the mounted disk, so they
    // are read here, in binary to keep each byte.
    const auto read = [&](const char* name) {
        std::ifstream in(disk.Path() + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = read("passwords.cvl") + read("encoded.cvl") + read("settings.cvl");
    disk.Fill();
    const CliRun added =
        RunCli({"--folder", disk.Path(), "add", "--name", "Shop", "--user", "bob"}, std::string(2000, 'p') + "\n");
    EXPECT_EQ(added.status, 1);
    // The message is checked in two parts around the file name, because the test does not fix
    // which data file is the first to fail.
    EXPECT_NE(added.err.find("corvalen-cli: The disk holding \"" + disk.Path() + "/"), std::string::npos) << added.err;
    EXPECT_NE(added.err.find(".cvl\" is full, so it could not be written"), std::string::npos) << added.err;
    // A refused write must leave the old contents whole, not a shortened or empty file.
    EXPECT_EQ(read("passwords.cvl") + read("encoded.cvl") + read("settings.cvl"), before);
}

// The sites as last changed long ago, so that an edit's new date shows.
void DateSitesBack(const std::string& folder) {
    SiteStore store(folder);
    store.LoadRegs();
    // UpdateSite takes the position in the list as well as the site's number. Everything but the
    // two dates is handed back as it was read, and a newsletter value that is absent is written as
    // no.
    for (int k = 0; k < static_cast<int>(store.SiteLines().size()); ++k) {
        const SiteDetails site = DetailsAt(store.SiteLines(), store.CodedPasswords(), static_cast<std::size_t>(k));
        store.UpdateSite(k, site.number, site.siteName, site.siteAddress, site.userName, site.email,
                         site.subscribed.value_or(false), "01.02.2020", "03.04.2021", site.password);
    }
}

TEST_F(CliTest, EditChangesOnlyTheFieldsGivenAndDatesTheChange) {
    DateSitesBack(folder.Path());
    // The site number may come before the options or after them, as the two cases show. Each must
    // find it among the option values.
    ExpectRuns({{{"edit", "1", "--email", "mary@example.org", "--subscribed"}, 0, "Changed site 1.\n", ""},
                {{"edit", "--name", "Daily News", "--address=https://news.example", "--user", "jo",
                  "--not-subscribed", "0"},
                 0, "Changed site 0.\n", ""}},
               [&](const Words& arguments) { return Run(arguments); });
    // As with add, just the first line of the input is taken.
    const CliRun password = Run({"edit", "2", "--password"}, "n\xC3\xA9w pass\nnext line\n");
    EXPECT_EQ(password.status, 0) << password.err;
    const CliRun generated = Run({"edit", "1", "--generate", "--length", "24", "--digits"});
    EXPECT_EQ(generated.status, 0) << generated.err;

    const SiteStore store = Reloaded();
    ASSERT_EQ(store.SiteLines().size(), 3u);
    // The added date stays the old one and the changed date becomes today. The password, which was
    // not named in the call, must stay as it was.
    EXPECT_EQ(store.SiteLines()[0], BuildRecordLine("0", "Daily News", "https://news.example", "jo",
                                                    "joe@example.org", false, "01.02.2020", today));
    EXPECT_EQ(Plain(store.CodedPasswords()[0]), "n3ws");
    EXPECT_EQ(store.SiteLines()[1], BuildRecordLine("1", "Forum", "https://forum.example", "mary",
                                                    "mary@example.org", true, "01.02.2020", today));
    // The first run on site 1 changed fields and the second only the password, and the site must
    // keep the results of both.
    const std::string digits = Plain(store.CodedPasswords()[1]);
    EXPECT_EQ(digits.size(), 24u);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
    // A new password alone also renews the changed date. The name keeps its single-byte letter, so
    // the edit did not rewrite a field that it was not given.
    EXPECT_EQ(store.SiteLines()[2], BuildRecordLine("2", "Caf\xE9", "", "sam", "", false, "01.02.2020", today));
    EXPECT_EQ(Plain(store.CodedPasswords()[2]), "n\xC3\xA9w pass");
    // An edit uses up no number.
    EXPECT_EQ(store.NextNumber(), 3);
}

TEST_F(CliTest, AnEditThatCannotBeMadeChangesNothing) {
    const std::string before = DataFiles();
    const std::string seeEdit = " See \"corvalen-cli edit --help\".\n";
    // An empty --user is a value that was given, so it is refused and not read as "leave
    // unchanged". The same goes for --password with an empty line. Naming no field at all, or two
    // options that exclude each other, is a wrong call with status 2.
    const std::pair<Expected, std::string> cases[] = {
        {{{"edit", "7", "--name", "Shop"}, 1, "", "corvalen-cli: No site has the number 7.\n"}, ""},
        {{{"edit", "0", "--name", "A|B"}, 1, "",
          "corvalen-cli: The name must not contain the character \"|\" or a line break.\n"},
         ""},
        {{{"edit", "0", "--user", ""}, 1, "", "corvalen-cli: A site needs a name, a user name and a password.\n"},
         ""},
        {{{"edit", "0", "--password"}, 1, "", "corvalen-cli: A site needs a name, a user name and a password.\n"},
         "\n"},
        {{{"edit", "0"}, 2, "", "corvalen-cli: The command edit needs something to change." + seeEdit}, ""},
        {{{"edit", "0", "--subscribed", "--not-subscribed"}, 2, "",
          "corvalen-cli: --subscribed and --not-subscribed cannot both be given.\n"},
         ""},
        {{{"edit", "0", "--password", "--generate"}, 2, "",
          "corvalen-cli: --password and --generate cannot both be given.\n"},
         "pw\n"},
        {{{"edit", "0", "--password", "--length", "8"}, 2, "",
          "corvalen-cli: --length and the character groups go with --generate.\n"},
         "pw\n"},
    };
    for (const auto& [c, input] : cases) {
        const CliRun result = Run(c.arguments, input);
        EXPECT_EQ(result.status, c.status) << testing::PrintToString(c.arguments);
        EXPECT_EQ(result.out, c.out) << testing::PrintToString(c.arguments);
        EXPECT_EQ(result.err, c.err) << testing::PrintToString(c.arguments);
        EXPECT_EQ(DataFiles(), before) << testing::PrintToString(c.arguments);
    }
}

TEST_F(CliTest, DeleteRemovesOneSiteByItsNumber) {
    // The second call repeats the first and must fail, because the number is gone and is not
    // passed on to the next site.
    ExpectRuns({{{"delete", "1"}, 0, "Deleted site 1.\n", ""},
                {{"delete", "1"}, 1, "", "corvalen-cli: No site has the number 1.\n"}},
               [&](const Words& arguments) { return Run(arguments); });
    const SiteStore store = Reloaded();
    ASSERT_EQ(store.SiteLines().size(), 2u);
    EXPECT_EQ(store.FindSiteLine("0"), 0);
    // Sites keep their numbers when others go: site 2 moves up to position 1 but is still found as
    // "2". Its password must move with it, as lines and passwords are paired by position.
    EXPECT_EQ(store.FindSiteLine("2"), 1);
    EXPECT_EQ(Plain(store.CodedPasswords()[1]), "caf\xE9");
}

TEST_F(CliTest, ImportAddsTheRowsItCanAndReportsTheOthers) {
    elsewhere.Write("vault.csv",
                    "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,"
                    "login_totp\n"
                    ",,login,Bank,,,0,https://bank.example,alice,\"s3,cr|t\",\n"
                    "Work,1,note,Shopping list,\"eggs, milk\",,0,,,,\n"
                    ",,login,Shop,,,0,https://shop.example,bob,hunter2,\n");
    const CliRun imported = Run({"import", elsewhere.PathOf("vault.csv")});
    // A row that is left out does not make the import fail as long as other rows could be added.
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(imported.out, "Imported 2 sites from a Bitwarden export.\n");
    EXPECT_EQ(imported.err, "corvalen-cli: " + elsewhere.PathOf("vault.csv") +
                                " line 3 left out: it is a Bitwarden \"note\" item, not a login.\n");

    const SiteStore store = Reloaded();
    ASSERT_EQ(store.SiteLines().size(), 5u);
    // The e-mail stays empty: the defaults from the settings, which add uses, are not applied to
    // imported sites.
    EXPECT_EQ(store.SiteLines()[3],
              BuildRecordLine("3", "Bank", "https://bank.example", "alice", "", false, today, today));
    EXPECT_EQ(Plain(store.CodedPasswords()[3]), "s3,cr|t");
    // Shop gets number 4, right after Bank, so the row that was left out used up no number.
    EXPECT_EQ(store.SiteLines()[4],
              BuildRecordLine("4", "Shop", "https://shop.example", "bob", "", false, today, today));
}

TEST_F(CliTest, AnImportOfNothingUsableChangesNothing) {
    elsewhere.Write("notes.csv", "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
                                 "login_password,login_totp\nWork,1,note,List,,,0,,,,\n");
    // The length is given because the data ends in NUL bytes, which a string made from the bare
    // literal would lose.
    elsewhere.Write("picture.csv", std::string("\x89PNG\r\n\x1A\n\0\0", 10));
    const std::string before = DataFiles();
    const std::string notes = elsewhere.PathOf("notes.csv"), picture = elsewhere.PathOf("picture.csv"),
                      missing = elsewhere.PathOf("missing.csv");
    // Three different failures: a readable export with no usable row, a file that is not text, and
    // a file that is not there. In the first case the reason for the row comes before the summary.
    ExpectRuns({{{"import", notes}, 1, "",
                 "corvalen-cli: " + notes + " line 2 left out: it is a Bitwarden \"note\" item, not a login.\n" +
                     "corvalen-cli: " + notes + " holds no site that can be added, so nothing was imported.\n"},
                {{"import", picture}, 1, "",
                 "corvalen-cli: " + picture + ": This is not a CSV file: it holds binary data.\n"},
                {{"import", missing}, 1, "",
                 "corvalen-cli: Cannot open file \"" + missing + "\". No such file or directory\n"}},
               [&](const Words& arguments) { return Run(arguments); });
    EXPECT_EQ(DataFiles(), before);
}

TEST_F(CliTest, ExportWritesAPrivateCsvThatReadsBackAsTheSites) {
    const std::string path = elsewhere.PathOf("sites.csv");
    const CliRun exported = Run({"export", path});
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.out, "Exported 3 sites to " + path + ".\n");
    EXPECT_EQ(exported.err, "corvalen-cli: warning: " + path +
                                " holds your passwords in the clear; delete it once it has been imported.\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits. Only the owner may read and
    // write the file, since it holds passwords.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The export is read with the importer, so the test checks that the two agree and not a fixed
    // layout. The third site comes back in UTF-8, unlike the bytes in the store.
    const CsvSiteImport readBack = ReadCsvSiteImport(elsewhere.Read("sites.csv"));
    EXPECT_EQ(readBack.sites, (std::vector<SiteEntry>{
                                  {"News", "http://news.example", "joe", "joe@example.org", "n3ws", true},
                                  {"Forum", "https://forum.example", "mary", "", "f|orum", false},
                                  {"Caf\xC3\xA9", "", "sam", "", "caf\xC3\xA9", false}}));
}

// The sites a CSV export holds; none when it is no export.
std::vector<SiteEntry> SitesIn(const std::string& csv) {
    // Turning the error into an empty list lets the caller's comparison fail and show the
    // difference, where an exception would end the test at once.
    try {
        return ReadCsvSiteImport(csv).sites;
    } catch (const StoreError&) {
        return {};
    }
}

TEST_F(CliTest, ExportFollowsLinksAndWritesPipesAndStandardOutputAsTheyAre) {
    const std::vector<SiteEntry> sites = {{"News", "http://news.example", "joe", "joe@example.org", "n3ws", true},
                                          {"Forum", "https://forum.example", "mary", "", "f|orum", false},
                                          {"Caf\xC3\xA9", "", "sam", "", "caf\xC3\xA9", false}};
    const std::string warning = " holds your passwords in the clear; delete it once it has been imported.\n";

    // A link: the file it names gets the sites, and the link stays.
    const std::string link = elsewhere.PathOf("link.csv");
    // The target is relative, so it is looked up beside the link. It does not exist yet, and the
    // export has to create it through the link.
    ASSERT_EQ(::symlink("real.csv", link.c_str()), 0);
    const CliRun linked = Run({"export", link});
    EXPECT_EQ(linked.out, "Exported 3 sites to " + link + ".\n") << linked.err;
    EXPECT_EQ(SitesIn(elsewhere.Read("real.csv")), sites);
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    // "-", and a link to where standard output goes (as /dev/stdout is):
    // the sites on standard output, the report beside them on standard error.
    const std::string toOutput = elsewhere.PathOf("stdout.csv");
    // The path is resolved by the process that opens it, so for the program it means its own
    // standard output, here the pipe that RunCli reads.
    ASSERT_EQ(::symlink("/proc/self/fd/1", toOutput.c_str()), 0);
    const std::pair<std::string, std::string> streams[] = {
        {"-", "Exported 3 sites to standard output.\ncorvalen-cli: warning: the export holds your passwords in the "
              "clear.\n"},
        {toOutput, "Exported 3 sites to " + toOutput + ".\ncorvalen-cli: warning: " + toOutput + warning}};
    for (const auto& [file, report] : streams) {
        const CliRun streamed = Run({"export", file});
        EXPECT_EQ(streamed.status, 0) << file;
        // Standard output must hold nothing but the CSV. A report line mixed into it would spoil
        // the data for whoever reads the stream.
        EXPECT_EQ(SitesIn(streamed.out), sites) << file;
        EXPECT_EQ(streamed.err, report) << file;
    }
    // Had "-" been taken for a file name, a file of that name would now be in the working
    // directory. The next line clears it away in that case.
    EXPECT_FALSE(std::filesystem::exists("-"));
    std::filesystem::remove("-");
    EXPECT_TRUE(std::filesystem::is_symlink(toOutput));

    // A named pipe: its reader gets the sites, and it stays a pipe.
    const std::string pipe = elsewhere.PathOf("pipe.csv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reader is opened before the program starts, so the program's own opening of the pipe
    // need not wait for one. Without O_NONBLOCK this call would itself wait for a writer.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The reading runs beside the program, because Run returns only when the program has ended,
    // and a full pipe could keep it from ending.
    auto reading = std::async(std::launch::async, [reader] {
        // Until the writer has gone, or for at most half a minute when none comes.
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{reader, POLLIN, 0};
            // Until a writer has come, poll just times out and the loop goes round. Once the
            // writer has closed the pipe, read gives 0 and the loop ends. A failed read leads to
            // another try until the deadline.
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, std::size_t(n));
            else if (n == 0) break;
        }
        return got;
    });
    const CliRun piped = Run({"export", pipe});
    EXPECT_EQ(piped.status, 0) << piped.err;
    // get waits for the reading thread to finish, so the descriptor may be closed only after this
    // line.
    EXPECT_EQ(SitesIn(reading.get()), sites);
    ::close(reader);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

TEST_F(CliTest, AddReadsALongPasswordInBlocks) {
    const std::string longPassword(2 * 1024 * 1024, 'x');
    const CliRun shortOne = Run({"add", "--name", "Short", "--user", "u"}, "pw\n");
    // The two calls differ in the length of the password, so subtracting their read counts removes
    // what the program reads for starting up.
    const CliRun longOne = Run({"add", "--name", "Long", "--user", "u"}, longPassword + "\nnext line\n");
    ASSERT_EQ(longOne.status, 0) << longOne.err;
    // Index 4, because Short took position 3. This is checked before the skip below, so it holds
    // even where reads are not counted.
    EXPECT_EQ(Plain(Reloaded().CodedPasswords()[4]), longPassword);
    if (shortOne.readCalls < 0) GTEST_SKIP() << "the system does not count a program's reads";
    // A read a byte would be two million more.
    EXPECT_LT(longOne.readCalls - shortOne.readCalls, 2048);
}

TEST_F(CliTest, ShowGivesADamagedSiteAsFarAsItCanBeReadAndSaysWhatIsWrong) {
    // Builds a line as the password file holds it: the coded text and a CR LF.
    const auto coded = [](const std::string& password) {
        TUUeCoder coder;
        coder.Encode(password);
        return coder.Coded + "\r\n";
    };
    // Site 5 has all eight fields, but the newsletter value is neither yes nor no. Site 6 ends
    // after its third field. The password lines below belong to them by position.
    folder.Write("passwords.cvl", "5|Odd|http://odd|o|o@x|maybe|01.01.2020|02.01.2020\r\n6|Short|http://short\r\n");
    folder.Write("encoded.cvl", coded("pw5") + coded("pw6"));
    // Damage is a warning and not a failure: the status stays 0 and the readable fields are
    // printed. Site 6 has the fields 0 to 2, so the first one missed is index 3, the user name,
    // and all after it stay empty.
    ExpectRuns({{{"show", "5", "--password"}, 0,
                 "Number: 5\nName: Odd\nAddress: http://odd\nUser name: o\nE-mail: o@x\nNewsletter: \n"
                 "Added: 01.01.2020\nChanged: 02.01.2020\nPassword: pw5\n",
                 "corvalen-cli: warning: site 5 is damaged: 'maybe' is not a valid boolean value\n"},
                {{"show", "6"}, 0,
                 "Number: 6\nName: Short\nAddress: http://short\nUser name: \nE-mail: \nNewsletter: \nAdded: \n"
                 "Changed: \n",
                 "corvalen-cli: warning: site 6 is damaged: List index out of bounds (3)\n"}},
               [&](const Words& arguments) { return Run(arguments); });
}

TEST_F(CliTest, GenerateAndWrongCallsNeedNoDataFolder) {
    const CliRun generated = RunCli({"generate", "--length", "8", "--digits"});
    EXPECT_EQ(generated.status, 0);
    // Eight digits and the line end make nine characters, so the first one that is not a digit
    // must be at position 8.
    ASSERT_EQ(generated.out.size(), 9u) << generated.out;
    EXPECT_EQ(generated.out.find_first_not_of("0123456789"), 8u) << generated.out;

    const std::string seeProgram = " See \"corvalen-cli --help\".\n";
    // These calls bypass Run and so name no folder, apart from the last one, whose folder does not
    // exist. A wrong call must be reported as such before any folder is looked for. A length of 0
    // is a proper number out of range, hence status 1.
    ExpectRuns({{{}, 2, "", "corvalen-cli: No command given." + seeProgram},
                {{"lsit"}, 2, "", "corvalen-cli: Unknown command \"lsit\"." + seeProgram},
                {{"list", "--all"}, 2, "", "corvalen-cli: Unknown option --all. See \"corvalen-cli list --help\".\n"},
                {{"list", "-a"}, 2, "", "corvalen-cli: Unknown option -a. See \"corvalen-cli list --help\".\n"},
                {{"list", "extra"}, 2, "", "corvalen-cli: Too many arguments. See \"corvalen-cli list --help\".\n"},
                {{"show"}, 2, "", "corvalen-cli: The command show needs NUMBER. See \"corvalen-cli show --help\".\n"},
                {{"show", "--password=yes", "1"}, 2, "",
                 "corvalen-cli: The option --password takes no value. See \"corvalen-cli show --help\".\n"},
                {{"list", "--folder"}, 2, "",
                 "corvalen-cli: The option --folder needs a value. See \"corvalen-cli list --help\".\n"},
                {{"generate", "--length", "0"}, 1, "",
                 "corvalen-cli: A password can have from 1 to 1024 characters.\n"},
                {{"--folder", folder.PathOf("missing"), "list"}, 1, "",
                 "corvalen-cli: Cannot open the data folder \"" + folder.PathOf("missing") +
                     "\". No such file or directory\n"}},
               [](const Words& arguments) { return RunCli(arguments); });
}

TEST_F(CliTest, EveryCommandHasItsHelp) {
    const CliRun program = RunCli({"--help"});
    EXPECT_EQ(program.status, 0);
    EXPECT_TRUE(program.out.starts_with("Usage: corvalen-cli [--folder DIR] COMMAND [OPTIONS] [ARGUMENT]\n"))
        << program.out;
    EXPECT_EQ(program.err, "");
    EXPECT_EQ(RunCli({"help"}).out, program.out);

    const std::pair<std::string, std::string> commands[] = {
        {"list", "list [OPTIONS]"},     {"search", "search [OPTIONS] TEXT"}, {"show", "show [OPTIONS] NUMBER"},
        {"add", "add [OPTIONS]"},       {"edit", "edit [OPTIONS] NUMBER"}, {"delete", "delete [OPTIONS] NUMBER"}, {"import", "import [OPTIONS] FILE"},
        {"export", "export [OPTIONS] FILE"}, {"passwd", "passwd [OPTIONS]"}, {"generate", "generate [OPTIONS]"}};
    for (const auto& [command, usage] : commands) {
        // The line break and two blanks before the name, and the blank after it, make this match
        // an entry of the command list and not the word somewhere in a sentence.
        EXPECT_NE(program.out.find("\n  " + command + " "), std::string::npos) << command << " is not listed";
        const CliRun help = RunCli({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_TRUE(help.out.starts_with("Usage: corvalen-cli [--folder DIR] " + usage + "\n\n")) << help.out;
        EXPECT_NE(help.out.find("  -h, --help"), std::string::npos) << help.out;
        EXPECT_EQ(RunCli({"help", command}).out, help.out) << command;
        // The folder named here is not meant to exist: help must be given without opening it. The
        // long option, the short one and the help command must all print the same text.
        EXPECT_EQ(RunCli({command, "-h", "--folder", "/nowhere"}).out, help.out) << command;
    }
}

TEST_F(CliTest, WhileTheProgramHoldsTheFolderNothingIsReadOrChanged) {
    // The test plays the running program by locking the folder itself. The descriptor is
    // close-on-exec because a flock lock belongs to the open file, and a child that inherited it
    // would share the lock.
    const int held = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    elsewhere.Write("vault.csv", "name,url,username,password\nShop,https://shop.example,bob,pw\n");
    const std::string before = DataFiles();
    const std::string refusal =
        "corvalen-cli: Corvalen is already running on these files (" + folder.Path() + "); close it and try again.\n";
    // Reading commands are refused as well as writing ones. The password on standard input is
    // there for add, so that its refusal can only be due to the lock.
    ExpectRuns({{{"list"}, 1, "", refusal},
                {{"show", "0", "--password"}, 1, "", refusal},
                {{"delete", "0"}, 1, "", refusal},
                {{"add", "--name", "Shop", "--user", "bob"}, 1, "", refusal},
                {{"import", elsewhere.PathOf("vault.csv")}, 1, "", refusal},
                {{"export", elsewhere.PathOf("out.csv")}, 1, "", refusal},
                {{"merge"}, 1, "", refusal}},
               [&](const Words& arguments) { return Run(arguments, "pw\n"); });
    EXPECT_EQ(DataFiles(), before);
    // The refusal must come before the target is created, otherwise an empty export would be left
    // behind.
    EXPECT_FALSE(elsewhere.Exists("out.csv"));

    ::close(held);
    EXPECT_EQ(Run({"delete", "0"}).status, 0) << "the folder is free once the program lets go";
}

// The program runs on a folder of links into a synced folder; a command on
// the synced folder itself reaches the same files by another path.
TEST_F(CliTest, ASecondWriterThroughAnotherPathIsRefusedAndNothingIsLost) {
    TestFolder links;
    for (const char* name : {"passwords.cvl", "encoded.cvl", "settings.cvl"})
        ASSERT_EQ(::symlink(folder.PathOf(name).c_str(), links.PathOf(name).c_str()), 0);
    const std::string before = DataFiles();
    // Both ways round: the lock is held through the links and the command uses the real folder,
    // then the reverse. The folders are two different directories, so a lock on the directory
    // alone would not notice the clash.
    for (const bool programOnLinks : {true, false}) {
        // Declared inside the loop so that each pass ends by letting go of its lock before the
        // next one takes it by the other path.
        DataFilesLock program;
        ASSERT_EQ(program.Take(programOnLinks ? links.Path() : folder.Path()), FolderLock::Result::Taken);
        const std::string other = programOnLinks ? folder.Path() : links.Path();
        const CliRun run = RunCli({"--folder", other, "add", "--name", "Shop", "--user", "bob"}, "pw\n");
        EXPECT_EQ(run.status, 1) << other;
        // The message names the folder that the command was given, not the path by which the files
        // are held.
        EXPECT_EQ(run.err, "corvalen-cli: Corvalen is already running on these files (" + other +
                               "); close it and try again.\n");
        EXPECT_EQ(DataFiles(), before);
    }
    // With the lock gone the same call succeeds. The new site is then read from the real folder,
    // so writing must go through the links and not put plain files in their place.
    EXPECT_EQ(RunCli({"--folder", links.Path(), "add", "--name", "Shop", "--user", "bob"}, "pw\n").status, 0);
    EXPECT_EQ(Reloaded().SiteLines().size(), 4u);
}

}  // namespace

namespace {

// The test follows the browser command through its actions: install, list, remove and uninstall. A
// throwaway home folder stands in for the user's own, so no real browser setup is touched.
TEST_F(CliTest, BrowserInstallsTheHostManifestsAndListsAndRemovesAssociations) {
    const std::string home = elsewhere.Path();
    // The manifests must name the host program in the same directory as the command-line program,
    // by the path built here.
    const std::string host = std::filesystem::path(CORVALEN_CLI_PROGRAM).parent_path().string() + "/corvalen-browser";
    const std::string chromium = home + "/.config/chromium/NativeMessagingHosts/org.tamberly.corvalen.json";
    const std::string chrome = home + "/.config/google-chrome/NativeMessagingHosts/org.tamberly.corvalen.json";
    const std::string firefox = home + "/.mozilla/native-messaging-hosts/org.tamberly.corvalen.json";
    const CliRun installed = Run({"browser", "install", "--home", home});
    EXPECT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.out, chromium + "\n" + chrome + "\n" + firefox + "\n");
    // The three manifests share the host's path and its way of talking, and differ in how they
    // name the extension that may use it, which is checked below.
    for (const std::string& manifest : {chromium, chrome, firefox}) {
        const std::string text = ReadWholeFile(manifest);
        EXPECT_NE(text.find("\"path\": \"" + host + "\""), std::string::npos) << manifest;
        EXPECT_NE(text.find("\"type\": \"stdio\""), std::string::npos) << manifest;
    }
    EXPECT_NE(ReadWholeFile(chromium).find("\"chrome-extension://dpelcnbbklbmoogbpngopdionilcedjc/\""), std::string::npos);
    // Chromium names its extensions as origins and Firefox by their ids under allowed_extensions,
    // so that key must not slip into the Chromium manifest.
    EXPECT_EQ(ReadWholeFile(chromium).find("allowed_extensions"), std::string::npos);
    EXPECT_NE(ReadWholeFile(firefox).find("\"allowed_extensions\": [\n    \"corvalen@tamberly.org\"\n  ]"),
              std::string::npos);

    BrowserAccess access(folder.Path());
    const Association first = LinkSession::NewAssociation("Chromium", "2026-12-18");
    const Association second = LinkSession::NewAssociation("Firefox", "2026-12-19");
    access.Add(first);
    access.Add(second);
    // The associations are listed in the order they were added, as id, date and browser name with
    // tabs between. Removing the first must leave the second alone, and removing it again is
    // status 1. A missing id or an unknown action is a wrong call, status 2.
    ExpectRuns(
        {
            {{"browser", "list"}, 0, first.id + "\t2026-12-18\tChromium\n" + second.id + "\t2026-12-19\tFirefox\n", ""},
            {{"browser", "remove", "--id", first.id}, 0, "The browser can no longer ask for accounts.\n", ""},
            {{"browser", "list"}, 0, second.id + "\t2026-12-19\tFirefox\n", ""},
            {{"browser", "remove", "--id", first.id}, 1, "", "corvalen-cli: No browser is associated with the id " + first.id + ".\n"},
            {{"browser", "remove"}, 2, "",
             "corvalen-cli: remove needs the association's --id (see browser list).\n"
             "See \"corvalen-cli browser --help\".\n"},
            {{"browser", "open"}, 2, "",
             "corvalen-cli: Unknown action \"open\": install, uninstall, list or remove.\n"
             "See \"corvalen-cli browser --help\".\n"},
        },
        [&](const Words& arguments) { return Run(arguments); });

    const CliRun removed = Run({"browser", "uninstall", "--home", home});
    EXPECT_EQ(removed.status, 0);
    // Uninstall prints the files it removed, in the same order in which install printed them.
    EXPECT_EQ(removed.out, chromium + "\n" + chrome + "\n" + firefox + "\n");
    for (const std::string& manifest : {chromium, chrome, firefox}) EXPECT_FALSE(std::filesystem::exists(manifest));
    // With nothing left to remove, a second uninstall prints no paths.
    EXPECT_EQ(Run({"browser", "uninstall", "--home", home}).out, "");
}

}  // namespace
