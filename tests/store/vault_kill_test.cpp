// A process killed (SIGKILL) at any moment while it turns the master
// password on, changes it, turns it off or changes a site on a vault leaves
// a folder that opens to exactly the sites before or after, in one form only.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "store/file_stamp.h"
#include "store/vault_file.h"
#include "store_test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kFirst = "first master password";
const std::string kSecond = "second master password";
constexpr int kSites = 2000;

// What a folder opens to.
struct Opened {
    bool vault = false;
    std::string master;  // the one that opened it
    std::vector<std::string> lines, coded;
    bool operator==(const Opened&) const = default;
};

void PrintTo(const Opened& opened, std::ostream* out) {
    *out << (opened.vault ? "vault (" + opened.master + ")" : std::string("plain")) << ", " << opened.lines.size()
         << " sites" << (opened.lines.empty() ? "" : ", last " + opened.lines.back());
}

// One switch or change, from the folder as its setup leaves it.
struct Step {
    const char* name;
    bool startsAsVault;
    std::function<void(SiteStore&)> run;
};

const std::vector<Step>& Steps() {
    static const std::vector<Step> steps = {
        {"turn on", false, [](SiteStore& store) { store.TurnOnVault(kFirst, kMinimumVaultKdf); }},
        {"change", true, [](SiteStore& store) { store.ChangeMasterPassword(kFirst, kSecond, kMinimumVaultKdf); }},
        {"turn off", true, [](SiteStore& store) { store.TurnOffVault(kFirst); }},
        {"add", true, [](SiteStore& store) { store.AddSite({"added", "https://added", "u", "e", "pw", false}); }},
        {"update", true,
         [](SiteStore& store) { store.UpdateSite(7, "7", "edited", "https://e", "u", "e", true, "a", "b", "new"); }},
        {"delete", true, [](SiteStore& store) { store.DeleteSite("3"); }},
    };
    return steps;
}

// A folder holding kSites sites, as the step starts from; the store is
// left open on it.
void PrepareFolder(const TestFolder& folder, SiteStore& store, const Step& step) {
    std::vector<std::string> lines, coded;
    for (int k = 0; k < kSites; ++k) {
        const std::string n = std::to_string(k);
        lines.push_back(n + "|site " + n + "|https://" + n + ".example|user" + n + "|m" + n +
                        "@x|0|01.01.2020|02.02.2021");
        coded.push_back(CodedPassword("password " + n));
    }
    folder.Write("passwords.cvl", JoinLines(lines));
    folder.Write("encoded.cvl", JoinLines(coded));
    store.LoadRegs();
    if (step.startsAsVault) {
        store.TurnOnVault(kFirst, kMinimumVaultKdf);
        // So that a generation of the vault exists too.
        store.AddSite({"before", "https://before", "u", "e", "pw", false});
    }
}

// Opens the folder as the next start would, checking that it is in one form only.
Opened OpenFolder(const TestFolder& folder) {
    SiteStore store(folder.Path());
    store.LoadRegs();
    Opened opened;
    opened.vault = store.HasVault();
    EXPECT_EQ(opened.vault, folder.Exists(kVaultFileName));
    if (opened.vault) {
        for (const std::string& master : {kFirst, kSecond}) {
            try {
                store.Unlock(master);
                opened.master = master;
                break;
            } catch (const VaultError& error) {
                EXPECT_EQ(error.kind(), VaultError::Kind::WrongPassword) << error.what();
            }
        }
        EXPECT_FALSE(store.Locked()) << "neither password opens it";
        // Once it is open, nothing readable is left beside it, and the other
        // password opens nothing.
        EXPECT_FALSE(folder.Exists("passwords.cvl") || folder.Exists("encoded.cvl")) << "a vault and plain files";
        const std::string& other = opened.master == kFirst ? kSecond : kFirst;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(folder.Path(), error)) {
            const fs::path& path = entry.path();
            EXPECT_FALSE(path.extension() == ".cvl" && path.filename() != "settings.cvl")
                << path << " beside a vault";
            if (path.extension() == ".cvault") {
                EXPECT_THROW(UnlockVault(path.string(), other), VaultError) << path << " opens with " << other;
            }
        }
    } else {
        EXPECT_FALSE(folder.Exists("defaults.cvault"));
    }
    opened.lines = store.SiteLines().Texts();
    opened.coded = store.CodedPasswords().Texts();
    return opened;
}

[[noreturn]] void RunAndExit(SiteStore& store, const Step& step) {
    try {
        step.run(store);
    } catch (...) {
        ::_exit(2);
    }
    ::_exit(0);
}

TEST(VaultKillTest, AKilledSwitchOrChangeLeavesTheSitesBeforeOrAfterInOneForm) {
    std::mt19937 random(424242);
    constexpr int kKillsPerStep = 6;
    for (const Step& step : Steps()) {
        SCOPED_TRACE(step.name);
        // The whole step once, unkilled, in a child as the killed ones run:
        // what the folder opens to before and after, and how long it takes.
        Opened before, after;
        double seconds = 0;
        {
            TestFolder folder;
            SiteStore store(folder.Path());
            PrepareFolder(folder, store, step);
            before = OpenFolder(folder);
            const auto start = std::chrono::steady_clock::now();
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) RunAndExit(store, step);
            int status = 0;
            ::waitpid(child, &status, 0);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the step failed";
            after = OpenFolder(folder);
        }
        ASSERT_NE(before, after);
        int sawBefore = 0, sawAfter = 0;
        for (int kill = 0; kill < kKillsPerStep; ++kill) {
            TestFolder folder;
            SiteStore store(folder.Path());
            PrepareFolder(folder, store, step);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) RunAndExit(store, step);
            // Mostly late in the step, where the files are written.
            std::uniform_real_distribution<double> when(kill % 2 ? 0.0 : 0.6 * seconds, 1.2 * seconds);
            std::this_thread::sleep_for(std::chrono::duration<double>(when(random)));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            if (WIFEXITED(status)) {
                ASSERT_EQ(WEXITSTATUS(status), 0) << "the step failed in the child";
            }
            const Opened opened = OpenFolder(folder);
            EXPECT_TRUE(opened == before || opened == after) << testing::PrintToString(opened);
            sawBefore += opened == before;
            sawAfter += opened == after;
        }
        {
            // Killed the moment the vault is replaced (or appears, or goes),
            // before anything that follows it in the step.
            TestFolder folder;
            SiteStore store(folder.Path());
            PrepareFolder(folder, store, step);
            const FileStamp start = StampOf(folder.PathOf(kVaultFileName));
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) RunAndExit(store, step);
            int status = 0;
            bool exited = false;
            while (!(exited = ::waitpid(child, &status, WNOHANG) == child) &&
                   StampOf(folder.PathOf(kVaultFileName)) == start) {
            }
            if (!exited) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
            }
            const Opened opened = OpenFolder(folder);
            EXPECT_EQ(opened, after) << "killed as the vault was replaced";
        }
        std::printf("%s: %d kills left the sites before, %d after\n", step.name, sawBefore, sawAfter);
    }
}

}  // namespace
