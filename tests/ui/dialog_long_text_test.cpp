// Texts of any length: a field stored longer than a text box holds by default
// goes through the Edit dialog byte for byte, and a long text pasted into any
// text field of any window is kept whole.
#include <QAbstractSpinBox>
#include <QClipboard>
#include <QGuiApplication>
#include <functional>

#include "dialog_test_support.h"
#include "main_windows_test_support.h"
#include "store/tb_functions.h"
#include "ui/ovix_uni_small.h"
#include "ui/ovix_unit_edit.h"
#include "ui/ovix_unit_main.h"

namespace {

// Longer than the 32,767 characters a text box keeps unless told otherwise.
constexpr int kLong = 40000;

// The character at place k is first + k % 23, so a text begun with 'a' runs from a to w over and
// over and ends in c, as 39,999 % 23 is 2. A lost or shifted piece breaks the pattern. With the
// starts used below no character is "|" or a line break ('!' gets only as far as '7'), so the text
// fits into one field of a site's line.
std::string LongText(char first) {
    std::string text(kLong, 'x');
    for (int k = 0; k < kLong; ++k) text[std::size_t(k)] = char(first + k % 23);
    return text;
}

using LongTextTest = DialogTest;
using LongTextWindowsTest = MainWindowsTest;

TEST_F(LongTextTest, EveryLongFieldSurvivesEditAndSaveByteForByte) {
    // The five texts start at different characters, so two fields swapped on their way through the
    // dialog would not compare equal.
    const std::string name = LongText('a'), address = LongText('A'), user = LongText('b'), email = LongText('B'),
                      password = LongText('!');
    const std::string line = "4|" + name + "|" + address + "|" + user + "|" + email + "|-1|01.01.2020|02.02.2020";
    folder.Write("passwords.cvl", line + "\r\n");
    folder.Write("encoded.cvl", EncodedPassword(password) + "\r\n");
    Start(SettingsText("[index]\r\nnext=5\r\ntotal=1\r\n"));
    const std::unique_ptr<TovixEdit> dialog = MakeEditDialog(Store());
    // The argument is the number in the line's first field, not a row: the file has a single line,
    // and its number is 4.
    ASSERT_TRUE(dialog->LoadSite("4"));

    // The sizes are checked before saving, which tells a field cut on loading from one cut on
    // writing.
    const int result = RunModal(dialog.get(), [&] {
        for (const char* edit : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"})
            EXPECT_EQ(Find<QLineEdit>(dialog.get(), edit)->text().size(), kLong) << edit;
        Find<QPushButton>(dialog.get(), "SpeedButton1")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    const std::string today = TTbfunc().TodayText();
    // Saving changes just the last field: the ten characters of 02.02.2020 are cut off and today's
    // date takes their place, while 01.01.2020 stays.
    EXPECT_EQ(folder.Read("passwords.cvl"), line.substr(0, line.size() - 10) + today + "\r\n");
    EXPECT_EQ(folder.Read("encoded.cvl"), EncodedPassword(password) + "\r\n");
}

TEST_F(LongTextWindowsTest, CopyCommandsTakeTheWholeOfATextTooLongToShow) {
    const std::string user = LongText('a'), email = LongText('b'), address = LongText('c'), password = LongText('!');
    folder.Write("passwords.cvl", "0|Long|" + address + "|" + user + "|" + email + "|0|d|d\r\n");
    folder.Write("encoded.cvl", EncodedPassword(password) + "\r\n");
    folder.Write("settings.cvl", SettingsText());
    StartOnFolder();
    Main()->FillList();
    Panel()->SelectSite(std::nullopt);
    // The main window's copy commands, then the compact panel's.
    TovixMain* main = Main();
    TovixSmall* panel = Panel();
    // Entries 0 to 3 are the main window's and 4 to 7 the panel's; the number in a failure message
    // counts this way.
    const std::pair<std::function<void()>, std::string> copies[] = {
        {[main] { main->MenuItem1Click(); }, user},         {[main] { main->MenuItem2Click(); }, password},
        {[main] { main->CopyEmail1Click(); }, email},       {[main] { main->MenuItem3Click(); }, address},
        {[panel] { panel->CopyUserName1Click(); }, user},   {[panel] { panel->CopyPassword1Click(); }, password},
        {[panel] { panel->CopyEmail1Click(); }, email},     {[panel] { panel->CopyWebSite1Click(); }, address},
    };
    for (std::size_t k = 0; k < std::size(copies); ++k) {
        // A command that copies nothing is then seen as an empty text instead of leaving an
        // earlier command's text behind.
        QGuiApplication::clipboard()->clear();
        copies[k].first();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copies[k].second) << "copy command " << k;
    }
}

TEST_F(LongTextWindowsTest, TheDetailPanelShowsTheStartOfALongTextOnOneLineWithTheWholeAsTooltip) {
    const std::string address = "https://login.example.org/accounts/signin/continue?service=mail&followup=" +
                                std::string(200, 'x');
    // Both kinds of line end occur, since "\r\n" has to become one sign and not two.
    const QString password = "first line\r\nsecond\nthird";
    folder.Write("passwords.cvl", "0|<b>Shop</b>|" + address + "|tom|t@mail.example|0|01.01.2020|02.02.2020\r\n");
    folder.Write("encoded.cvl", EncodedPassword(password.toStdString()) + "\r\n");
    folder.Write("settings.cvl", SettingsText());
    StartOnFolder();
    // The member shown is compared only where cut is false. How much of the address fits depends
    // on the font, so a cut text is checked by its ellipsis, its start and the whole text kept
    // beside it.
    struct Case {
        const char* label;
        QString whole, shown;
        bool cut;
    };
    const Case cases[] = {
        {"Label4", QString::fromStdString(address), "", true},
        {"Label7", password, QString::fromUtf8("first line\u21B5second\u21B5third"), false},
        {"Label2", "<b>Shop</b>", "<b>Shop</b>", false},  // as typed, no markup
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto* label = Main()->findChild<QLabel*>(c.label);
        const QString shown = label->text();
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        if (!c.cut) {
            EXPECT_EQ(shown, c.shown);
            // The password counts as shown whole although its line breaks were replaced, so it has
            // no tooltip either.
            EXPECT_TRUE(label->toolTip().isEmpty());
            continue;
        }
        // Has to hold before the next check, which drops the last character as the ellipsis.
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(c.whole.startsWith(shown.chopped(1))) << "the start of the text";
        EXPECT_TRUE(label->toolTip().contains(c.whole.toHtmlEscaped()));
        EXPECT_EQ(label->accessibleDescription(), c.whole);
    }
}

TEST_F(LongTextWindowsTest, ALongTextPastedIntoAnyTextFieldIsKeptWhole) {
    Start({});
    const QString text = QString::fromStdString(LongText('a'));
    QGuiApplication::clipboard()->setText(text);
    // Every window is the main window's child, so this finds every text field of the program.
    const QList<QLineEdit*> edits = Main()->findChildren<QLineEdit*>();
    // Without a lower bound, a search that found no fields would let the loop pass with nothing
    // tested.
    ASSERT_GE(edits.size(), 9);
    for (QLineEdit* edit : edits) {
        // A spin box's field holds a number, not a text.
        if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) continue;
        // paste() inserts at the cursor, so text already in the field would count in the size
        // compared below.
        edit->clear();
        edit->paste();
        // A field left at the default limit would hold 32,767 characters here instead of 40,000.
        EXPECT_EQ(edit->text().size(), text.size()) << edit->window()->objectName().toStdString() << "."
                                                    << edit->objectName().toStdString();
    }
}

}  // namespace
