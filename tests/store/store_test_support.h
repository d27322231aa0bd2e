// Shared helpers for the site store's tests: a store on a fresh folder,
// record lines as the store writes them, and a snapshot of everything a
// failed change must leave alone.
#pragma once

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "store/Coders.h"
#include "store/line_file.h"
#include "store/sitestore.h"
#include "store/tb_functions.h"
#include "test_folder.h"

inline std::string CodedPassword(const std::string& password) {
    TUUeCoder coder;
    coder.Encode(password);
    return coder.Coded;
}

using testing::StartsWith;
using testing::ThrowsMessage;

struct StoreSnapshot {
    std::vector<std::string> siteLines, codedPasswords, searchHits;
    int nextNumber = 0, siteTotal = 0;
    std::string passwordsFile, encodedFile, settingsFile;

    static StoreSnapshot Of(const SiteStore& store, const TestFolder& folder) {
        return {store.SiteLines().Texts(),  store.CodedPasswords().Texts(), store.SearchHits().Texts(),
                store.NextNumber(),         store.SiteTotal(),          folder.Read("passwords.cvl"),
                folder.Read("encoded.cvl"), folder.Read("settings.cvl")};
    }
    bool operator==(const StoreSnapshot&) const = default;
};

inline void PrintTo(const StoreSnapshot& s, std::ostream* out) {
    *out << "lines " << testing::PrintToString(s.siteLines) << " coded " << testing::PrintToString(s.codedPasswords)
         << " hits " << testing::PrintToString(s.searchHits) << " next " << s.nextNumber << " total "
         << s.siteTotal << " passwords.cvl " << testing::PrintToString(s.passwordsFile) << " encoded.cvl "
         << testing::PrintToString(s.encodedFile) << " settings.cvl " << testing::PrintToString(s.settingsFile);
}

class SiteStoreTest : public ::testing::Test {
protected:
    TestFolder folder;
    SiteStore store{folder.Path()};
    std::string today = TTbfunc().TodayText();

    // The line AddSite writes for a site made by Add(name, ...).
    std::string Line(int number, const std::string& name, bool subscribed = false) const {
        return std::to_string(number) + "|" + name + "|http://" + name + "|user|mail@x|" +
               (subscribed ? "-1" : "0") + "|" + today + "|" + today;
    }
    void Add(const std::string& name, bool subscribed = false, const std::string& password = "pw") {
        store.AddSite(name, "http://" + name, "user", "mail@x", subscribed, password);
    }
    // Writes both data files as the program would have stored the given lines.
    void StoreFiles(const std::vector<std::string>& lines, const std::vector<std::string>& passwords) {
        std::vector<std::string> coded;
        for (const auto& password : passwords) coded.push_back(CodedPassword(password));
        folder.Write("passwords.cvl", JoinLines(lines));
        folder.Write("encoded.cvl", JoinLines(coded));
    }
    StoreSnapshot Snapshot() const { return StoreSnapshot::Of(store, folder); }
};
