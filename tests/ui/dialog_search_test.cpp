// Searching: each box stands for its field, text and boxes stay for the run,
// and closing without a search leaves the earlier hits.
#include "dialog_test_support.h"
#include "main_windows_test_support.h"
#include "store/Coders.h"
#include "ui/ovix_unit_main.h"
#include "ui/ovix_unit_search.h"

namespace {

// Each site carries the marker "hit" in a different field only.
const std::string kLines =
    "0|hitname|a0|u0|e0|0|01.01.2020|01.01.2020\r\n"
    "1|n1|hitaddress|u1|e1|0|01.01.2020|01.01.2020\r\n"
    "2|n2|a2|hituser|e2|0|01.01.2020|01.01.2020\r\n"
    "3|n3|a3|u3|hitmail|0|01.01.2020|01.01.2020\r\n";

// The coded passwords pair up with the sites by line, so four sites need four of them. All are
// "pw", which keeps the marker out of the passwords.
void WriteHitSites(const DataFolder& folder) {
    folder.Write("passwords.cvl", kLines);
    std::string coded;
    for (int i = 0; i < 4; ++i) coded += EncodedPassword("pw") + "\r\n";
    folder.Write("encoded.cvl", coded);
}

const std::string kCounters = "[index]\r\nnext=4\r\ntotal=4\r\n";

// The box for emails is CheckBox5, not CheckBox4.
void SetBoxes(QWidget* dialog, bool names, bool address, bool users, bool emails) {
    Find<QCheckBox>(dialog, "CheckBox1")->setChecked(names);
    Find<QCheckBox>(dialog, "CheckBox2")->setChecked(address);
    Find<QCheckBox>(dialog, "CheckBox3")->setChecked(users);
    Find<QCheckBox>(dialog, "CheckBox5")->setChecked(emails);
}

// Runs the dialog on a store alone, without the main window, so the hits are read straight from
// the store.
class SearchDialogTest : public DialogTest {
protected:
    void StartWithSites() {
        WriteHitSites(folder);
        Start(SettingsText(kCounters));
        search = MakeSearchDialog(Store());
    }
    QLineEdit* Text() { return Find<QLineEdit>(search.get(), "Edit1"); }
    QCheckBox* Check(const char* name) { return Find<QCheckBox>(search.get(), name); }
    // The :: is needed: inside the class the plain name finds this member, which hides the free
    // function with its five arguments.
    void SetBoxes(bool names, bool address, bool users, bool emails) {
        ::SetBoxes(search.get(), names, address, users, emails);
    }
    // Hits are the sites' numbers as text, and the store still has them after the dialog is
    // closed.
    std::vector<std::string> Hits() { return Store().SearchHits().Texts(); }
    std::unique_ptr<TovixSearch> search;
};

// The main window's Find Web command around the dialog.
class FindWebTest : public MainWindowsTest {
protected:
    void StartWithSites() {
        WriteHitSites(folder);
        folder.Write("settings.cvl", SettingsText(kCounters));
        StartOnFolder();
    }
    // The dialog is the main window's own and is still there after closing, so its fields can be
    // reached between two showings.
    TovixSearch* Dialog() const { return Main()->SearchDialog(); }
    QLineEdit* Text() const { return Find<QLineEdit>(Dialog(), "Edit1"); }
    QCheckBox* Check(const char* name) const { return Find<QCheckBox>(Dialog(), name); }
    std::vector<std::string> Hits() const { return Store().SearchHits().Texts(); }
    int ListRows() const { return List()->model()->rowCount(); }
};

TEST_F(SearchDialogTest, EachBoxSearchesItsOwnField) {
    StartWithSites();
    struct Case {
        bool names, address, users, emails;
        std::vector<std::string> hits;
    };
    // The expected numbers follow from where the marker stands: the box for user names finds
    // hituser in site 2. With all four boxes off no field is searched, so there are no hits.
    const Case cases[] = {
        {true, false, false, false, {"0"}},       {false, true, false, false, {"1"}},
        {false, false, true, false, {"2"}},       {false, false, false, true, {"3"}},
        {true, true, true, true, {"0", "1", "2", "3"}}, {false, false, false, false, {}},
    };
    // Lives across all cases, so the count at the end also covers the search with no box checked,
    // which finds nothing and says nothing.
    MessageBoxAnswerer answerer;
    for (const Case& c : cases) {
        const int result = RunModal(search.get(), [&] {
            Text()->setText("hit");
            SetBoxes(c.names, c.address, c.users, c.emails);
            Find<QPushButton>(search.get(), "SpeedButton1")->click();
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(Hits(), c.hits) << c.names << c.address << c.users << c.emails;
    }
    EXPECT_EQ(answerer.Count(), 0);
}

TEST_F(SearchDialogTest, FindsWhatTheListShowsWhicheverEncodingASiteWasStoredIn) {
    // The single byte E9 is é in the Windows code page but not valid UTF-8, as a blank follows it;
    // C3 A9 is the same letter in UTF-8. One typed é has to find both, and the plain e of site 2
    // must not match.
    folder.Write("passwords.cvl", "0|Caf\xe9 Royal|a|u|e|0|d|d\r\n"    // written on Windows
                                  "1|Caf\xc3\xa9 Noir|a|u|e|0|d|d\r\n"  // UTF-8
                                  "2|Cafe|a|u|e|0|d|d\r\n");
    folder.Write("encoded.cvl", EncodedPassword("a") + "\r\n" + EncodedPassword("b") + "\r\n" + EncodedPassword("c") + "\r\n");
    Start(SettingsText("[index]\r\nnext=3\r\ntotal=3\r\n"));
    search = MakeSearchDialog(Store());
    RunModal(search.get(), [&] {
        Text()->setText(QString::fromUtf8("Caf\xc3\xa9"));
        SetBoxes(true, false, false, false);
        Find<QPushButton>(search.get(), "SpeedButton1")->click();
    });
    EXPECT_EQ(Hits(), (std::vector<std::string>{"0", "1"}));
}

TEST_F(SearchDialogTest, TextAndBoxesStayForTheNextShowing) {
    StartWithSites();
    RunModal(search.get(), [&] {
        EXPECT_EQ(Text()->text(), "");
        EXPECT_TRUE(Check("CheckBox1")->isChecked());
        EXPECT_TRUE(Check("CheckBox2")->isChecked());
        EXPECT_TRUE(Check("CheckBox3")->isChecked());
        EXPECT_FALSE(Check("CheckBox5")->isChecked());
        // The email is stored without a blank before it, so this text finds nothing although the
        // box for emails is on.
        Text()->setText(" hitmail");
        SetBoxes(false, true, false, true);
        PressKey(Text(), Qt::Key_Return);
    });
    EXPECT_TRUE(Hits().empty());  // the blank is searched for as typed
    RunModal(search.get(), [&] {
        EXPECT_EQ(Text()->text(), " hitmail");
        EXPECT_FALSE(Check("CheckBox1")->isChecked());
        EXPECT_TRUE(Check("CheckBox2")->isChecked());
        EXPECT_FALSE(Check("CheckBox3")->isChecked());
        EXPECT_TRUE(Check("CheckBox5")->isChecked());
        Text()->setText("hitmail");
        // On a check box, too, Enter starts the search and must not toggle the box, which the next
        // line makes sure of.
        PressKey(Check("CheckBox5"), Qt::Key_Return);
        EXPECT_TRUE(Check("CheckBox5")->isChecked());
    });
    EXPECT_EQ(Hits(), std::vector<std::string>{"3"});
}

TEST_F(FindWebTest, ClosingWithoutSearchingKeepsTheEarlierHitsForTheMainList) {
    StartWithSites();
    // Registered before the click, because the click returns only when the modal dialog has
    // closed.
    WhenModalShown([&](QWidget*) {
        Text()->setText("hit");
        SetBoxes(Dialog(), true, true, false, false);
        Find<QPushButton>(Dialog(), "SpeedButton1")->click();
    });
    MainButton("ToolButton13")->click();
    const std::vector<std::string> earlier{"0", "1"};
    ASSERT_EQ(Hits(), earlier);

    const std::function<void()> closers[] = {
        [this] { Find<QPushButton>(Dialog(), "SpeedButton2")->click(); },
        [this] { PressKey(Text(), Qt::Key_Escape); },
        [this] { PressKey(Check("CheckBox2"), Qt::Key_Escape); },
        [this] { Dialog()->close(); },
    };
    for (const auto& close : closers) {
        // Puts all four sites back into the list, so the two rows at the end come from this
        // round's command and not from the round before.
        Main()->FillList();
        ASSERT_EQ(ListRows(), 4);
        // The main window's Find Web command: the dialog, then the hits if there are any.
        WhenModalShown([&](QWidget*) {
            // No site matches this text: if closing did search, the earlier hits would be replaced
            // by none.
            Text()->setText("nothing matches this");
            SetBoxes(Dialog(), true, true, true, true);
            close();
        });
        Main()->ToolButton13Click();
        EXPECT_FALSE(Dialog()->isVisible());
        EXPECT_EQ(Hits(), earlier);
        // The command lists the earlier hits even though this showing brought no search.
        EXPECT_EQ(ListRows(), 2);
    }
}

TEST_F(FindWebTest, ASearchWithoutHitsLeavesTheMainListAsItWas) {
    StartWithSites();
    MessageBoxAnswerer answerer;
    WhenModalShown([&](QWidget*) {
        Text()->setText("HIT");  // letter case counts
        // Key_Enter is the key on the number pad and Key_Return the main one; both have to search.
        PressKey(Check("CheckBox1"), Qt::Key_Enter);
    });
    Main()->ToolButton13Click();
    EXPECT_TRUE(Hits().empty());
    // A search without hits leaves all four rows standing instead of emptying the list.
    EXPECT_EQ(ListRows(), 4);
    EXPECT_EQ(answerer.Count(), 0);
}

}  // namespace
