#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Coders.h"
#include "sitestore.h"
#include "tb_functions.h"
#include "test_folder.h"

namespace {

std::string Coded(const std::string& password) {
    TUUeCoder coder;
    coder.Encode(password);
    return coder.Coded;
}

class SiteStoreTest : public ::testing::Test {
protected:
    TestFolder folder;
    SiteStore store{folder.Path()};
    std::string today = TTbfunc().TodayText();

    std::string Line(int number, const std::string& name, bool subscribed = false) {
        return std::to_string(number) + "|" + name + "|http://" + name + "|user|mail@x|" + (subscribed ? "-1" : "0") +
               "|" + today + "|" + today;
    }
    void Add(const std::string& name, bool subscribed = false, const std::string& password = "pw") {
        store.AddSite(name, "http://" + name, "user", "mail@x", subscribed, password);
    }
};

TEST_F(SiteStoreTest, FirstAddOnAFreshFolderCreatesBothFilesAndCounters) {
    store.LoadRegs();
    EXPECT_TRUE(store.LoadedCompletely());
    Add("news", true, "secret");

    EXPECT_EQ(folder.Read("passwords.cvl"), Line(0, "news", true) + "\r\n");
    EXPECT_EQ(folder.Read("encoded.cvl"), Coded("secret") + "\r\n");
    EXPECT_EQ(folder.Read("settings.cvl"), "[index]\r\ntotal=1\r\nnext=1\r\n");
    EXPECT_EQ(store.NextNumber(), 1);
    EXPECT_EQ(store.SiteTotal(), 1);
}

}  // namespace
