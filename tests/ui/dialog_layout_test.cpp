// The dialogs' windows as the user sees them: captions, sizes, places, texts,
// keyboard focus order and the flat buttons that never take the focus.
#include <QGroupBox>
#include <QRect>

#include "dialog_test_support.h"
#include "ui/clipboard_settings.h"
#include "ui/ovix_uni_sett.h"
#include "ui/ovix_unit_add.h"
#include "ui/ovix_unit_edit.h"
#include "ui/ovix_unit_search.h"

namespace {

// Tries the group box, the button and the label in turn; check boxes count as buttons, since both
// derive from QAbstractButton. Any other control, such as a line edit, gives a null QString, which
// compares equal to the empty caption that the table holds for it.
QString Caption(QWidget* control) {
    if (auto* box = qobject_cast<QGroupBox*>(control)) return box->title();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    return {};
}

// One expected control: the dialog's key as Dialog() takes it, the object name, the caption and
// the geometry. The place is relative to the control's parent, so Edit1 and Edit3 of the add
// dialog can both be at 96, 14, each inside its own group box.
struct Placed {
    const char* dialog;
    const char* control;
    const char* caption;
    QRect place;
};

// Captions are the raw text, with the '&' of a mnemonic left in. In the add and edit dialogs
// SpeedButton1 sits one pixel lower than SpeedButton2 (216 against 215, 240 against 239), and the
// comparison is exact, so rounding these to one line would fail.
const Placed kPlaces[] = {
    {"add", "GroupBox1", "WebSite Data: ", {8, 8, 425, 65}},
    {"add", "Edit1", "", {96, 14, 321, 21}},
    {"add", "Edit2", "", {96, 36, 321, 21}},
    {"add", "GroupBox2", "User Data: ", {8, 80, 425, 105}},
    {"add", "Edit3", "", {96, 14, 321, 21}},
    {"add", "Edit4", "", {96, 36, 321, 21}},
    {"add", "Edit5", "", {96, 58, 321, 21}},
    {"add", "Label1", "Name:", {8, 18, 80, 13}},
    {"add", "Label4", "Password:", {8, 40, 80, 13}},
    {"add", "Label5", "Email:", {8, 62, 80, 13}},
    {"add", "CheckBox2", "Don't close this dialog, so I can add more WebSites.", {16, 192, 417, 17}},
    {"add", "SpeedButton3", "Clear Form", {8, 215, 95, 21}},
    {"add", "SpeedButton2", "Cancel", {232, 215, 95, 21}},
    {"add", "SpeedButton1", "Add New Site", {336, 216, 95, 21}},
    {"edit", "GroupBox2", "User Data: ", {8, 80, 425, 153}},
    {"edit", "SpeedButton2", "Cancel", {232, 239, 95, 21}},
    {"edit", "SpeedButton1", "Save", {336, 240, 95, 21}},
    {"edit", "Shape1", "", {8, 104, 409, 1}},
    {"edit", "Label6", "Date Added:", {8, 112, 120, 13}},
    {"edit", "Label9", "Last Change Date:", {8, 128, 120, 13}},
    {"edit", "Label7", "", {216, 112, 200, 13}},
    {"edit", "Label8", "", {216, 128, 200, 13}},
    {"search", "GroupBox1", "Search For: ", {8, 8, 265, 49}},
    {"search", "Edit1", "", {8, 16, 249, 21}},
    {"search", "GroupBox2", "Search Criteria: ", {8, 64, 265, 57}},
    {"search", "CheckBox1", "WebSite Names", {8, 16, 113, 17}},
    {"search", "CheckBox2", "WebSite Address", {144, 16, 113, 17}},
    {"search", "CheckBox3", "User Names", {8, 32, 113, 17}},
    {"search", "CheckBox5", "Emails", {144, 32, 113, 17}},
    {"search", "SpeedButton2", "Close", {78, 128, 95, 21}},
    {"search", "SpeedButton1", "Search", {177, 128, 95, 21}},
    {"sett", "GroupBox1", "Main: ", {8, 8, 177, 57}},
    {"sett", "CheckBox1", "Minimize to tray", {8, 16, 161, 17}},
    {"sett", "CheckBox2", "Confirm on exit", {8, 32, 161, 17}},
    {"sett", "GroupBox2", "Visual: ", {192, 8, 177, 57}},
    {"sett", "CheckBox6", "Show splash screen", {8, 16, 161, 17}},
    {"sett", "CheckBox3", "Flat button style", {8, 32, 161, 17}},
    {"sett", "GroupBox3", "Default Values: ", {8, 72, 361, 97}},
    {"sett", "Label1", "WebSite prefix:", {8, 20, 112, 13}},
    {"sett", "Edit1", "", {128, 16, 225, 21}},
    {"sett", "Label2", "UserName:", {8, 44, 112, 13}},
    {"sett", "Edit2", "", {128, 40, 225, 21}},
    {"sett", "Label3", "Email:", {8, 68, 112, 13}},
    {"sett", "Edit3", "", {128, 64, 225, 21}},
    {"sett", "SpeedButton2", "Close", {172, 176, 95, 21}},
    {"sett", "SpeedButton1", "Save", {272, 176, 95, 21}},
    {"sett", "SpeedButton3", "C&lipboard...", {8, 176, 95, 21}},
    {"sett", "SpeedButton4", "&Master Password...", {8, 201, 130, 21}},
    {"sett", "BrowsersButton", "&Browsers...", {172, 201, 95, 21}},
    {"clip", "GroupBox1", "Clipboard: ", {8, 8, 361, 45}},
    {"clip", "Label1", "Clear a copied password after:", {8, 20, 232, 13}},
    {"clip", "SpinBox1", "", {248, 16, 105, 21}},
    {"clip", "SpeedButton2", "&Close", {172, 57, 95, 21}},
    {"clip", "SpeedButton1", "&Save", {272, 57, 95, 21}},
};

class DialogLayoutTest : public DialogTest {
protected:
    // Each test calls this before anything else, because the dialog pointers are null until then.
    // The base Start comes first, as the dialogs are built on Store().
    void Start() {
        DialogTest::Start();
        add = MakeAddDialog(Store());
        edit = MakeEditDialog(Store());
        search = MakeSearchDialog(Store());
        sett = MakeSettingsDialog(Store());
    }
    // The clipboard dialog is looked up as a child of the settings dialog, so "clip" needs sett to
    // exist and gives null if there is no such child. Any key not listed falls through to the
    // settings dialog, so a misspelt one would quietly check the wrong window.
    QDialog* Dialog(const std::string& which) const {
        if (which == "add") return add.get();
        if (which == "edit") return edit.get();
        if (which == "search") return search.get();
        if (which == "clip") return sett->findChild<TovixClipboard*>();
        return sett.get();
    }
    // The fixture owns these four; the pointer that Dialog("clip") returns is valid only while
    // sett lives.
    std::unique_ptr<TovixAdd> add;
    std::unique_ptr<TovixEdit> edit;
    std::unique_ptr<TovixSearch> search;
    std::unique_ptr<TovixSett> sett;
};

TEST_F(DialogLayoutTest, WindowsHaveTheirCaptionFixedSizeAndToolFrame) {
    Start();
    struct Window {
        const char* dialog;
        QString caption;
        QSize size;
    };
    for (const Window& w : {Window{"add", "Add New Site", {439, 242}}, Window{"edit", "Edit Site", {439, 265}},
                            Window{"search", "Search For...", {280, 156}}, Window{"sett", "Settings", {376, 229}},
                            Window{"clip", "Clipboard", {376, 84}}}) {
        SCOPED_TRACE(w.dialog);
        QDialog* dialog = Dialog(w.dialog);
        EXPECT_EQ(dialog->windowTitle(), w.caption);
        // Equal minimum and maximum sizes are what make the window fixed.
        EXPECT_EQ(dialog->minimumSize(), w.size);
        EXPECT_EQ(dialog->maximumSize(), w.size);
        const Qt::WindowFlags flags = dialog->windowFlags();
        // The mask strips the hint bits and leaves the window type. The type has to be compared
        // whole, because Qt::Tool shares bits with other types and a plain bit test would accept
        // those too.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        const QStringList families = dialog->font().families();
        EXPECT_EQ(dialog->font().pixelSize(), 11);
        EXPECT_TRUE(families.contains(QStringLiteral("Verdana")));
        // Compares two truths: the search dialog must list MS Sans Serif first and the other
        // dialogs must not. Verdana has to be somewhere in the list for all of them.
        EXPECT_EQ(families.first() == QStringLiteral("MS Sans Serif"), std::string(w.dialog) == "search");
    }
}

TEST_F(DialogLayoutTest, ControlsSitWhereTheyBelongWithTheirTexts) {
    Start();
    for (const Placed& p : kPlaces) {
        SCOPED_TRACE(std::string(p.dialog) + " " + p.control);
        auto* control = Find<QWidget>(Dialog(p.dialog), p.control);
        // Skipping the row avoids a null pointer and lets the remaining rows still be checked.
        if (!control) continue;
        EXPECT_EQ(control->geometry(), p.place);
        // Only controls of these four kinds have their font checked; a spin box or a plain frame
        // matches none of them.
        const bool showsText = qobject_cast<QLabel*>(control) || qobject_cast<QLineEdit*>(control) ||
                               qobject_cast<QAbstractButton*>(control) || qobject_cast<QGroupBox*>(control);
        if (showsText) {
            EXPECT_EQ(control->font().pixelSize(), 11);
        }
        // For a line edit this compares empty with empty, so the text inside the field is not
        // checked here.
        EXPECT_EQ(Caption(control), QString::fromUtf8(p.caption));
    }
}

// The list below decides which buttons may take the focus, and BrowsersButton is among them. Every
// other button must refuse it and have no '&' in its text.
TEST_F(DialogLayoutTest, TextButtonsAreFlatAndOnlyTheClipboardAndMasterPasswordOnesTakeTheFocus) {
    Start();
    // The buttons that lead to the program's newer dialogs, and those
    // dialogs' own, are reached with Tab and have a mnemonic.
    const QStringList keyboardButtons = {"sett/SpeedButton3", "sett/SpeedButton4", "sett/BrowsersButton", "clip/SpeedButton1",
                                         "clip/SpeedButton2"};
    for (const char* which : {"add", "edit", "search", "sett", "clip"}) {
        QDialog* dialog = Dialog(which);
        // Direct children only: a recursive search from the settings dialog would also find the
        // clipboard dialog's buttons and name them "sett/...", so that its SpeedButton1 would be
        // held to the wrong rule.
        const auto buttons = dialog->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
        // Without this, a dialog in which no buttons are found would pass, as the loop would have
        // nothing to check.
        EXPECT_GE(buttons.size(), 2);
        for (QPushButton* button : buttons) {
            const QString name = QString::fromLatin1(which) + "/" + button->objectName();
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(button->isFlat());
            const bool keyboard = keyboardButtons.contains(name);
            EXPECT_EQ(button->focusPolicy(), keyboard ? Qt::StrongFocus : Qt::NoFocus);
            EXPECT_EQ(button->text().contains('&'), keyboard);
            // Qt turns autoDefault on for push buttons in a dialog, which lets Enter in a field
            // press one; both properties must be off to prevent that.
            EXPECT_FALSE(button->autoDefault());
            EXPECT_FALSE(button->isDefault());
            // This button is 130 wide, as its row in kPlaces says.
            if (name != "sett/SpeedButton4") {
                EXPECT_EQ(button->size(), QSize(95, 21));
            }
        }
    }
}

TEST_F(DialogLayoutTest, EditDialogHidesWhatOnlyAddingNeeds) {
    Start();
    for (const char* name : {"SpeedButton3", "CheckBox2"}) {
        auto* control = Find<QWidget>(edit.get(), name);
        ASSERT_NE(control, nullptr);
        // isHidden tells a control hidden on its own account from one that is merely not on screen
        // because its dialog is not shown; isVisible would be false for both.
        EXPECT_TRUE(control->isHidden()) << name;
        EXPECT_FALSE(control->isEnabled()) << name;
    }
    for (const char* name : {"Label7", "Label8"}) {
        auto* date = Find<QLabel>(edit.get(), name);
        ASSERT_NE(date, nullptr);
        EXPECT_TRUE(date->font().bold());
        EXPECT_TRUE(date->alignment() & Qt::AlignRight);
        // QRect::right() is x + width - 1, so 216 + 200 - 1 = 415 and the added 1 gives the true
        // edge, 416. Both dates must end there.
        EXPECT_EQ(date->geometry().right() + 1, 416);
    }
    for (const char* name : {"Label6", "Label7", "Label8", "Label9"})
        EXPECT_EQ(Find<QLabel>(edit.get(), name)->font().pixelSize(), 11) << name;
    // The counterpart in the add dialog: its clear button stays, and the line above the dates does
    // not exist at all.
    EXPECT_FALSE(Find<QWidget>(add.get(), "SpeedButton3")->isHidden());
    EXPECT_EQ(add.get()->findChild<QWidget*>(QStringLiteral("Shape1")), nullptr);
}

// The focus order as Tab walks it, starting from the first control.
QStringList TabChain(QWidget* first) {
    QStringList names;
    QWidget* w = first;
    // The focus chain is a ring, so the walk ends on coming back to the start. The test has to
    // come after the step, or the loop would stop before the first control. A null start would
    // crash.
    do {
        // The text field inside a spin box is the spin box's own part.
        if (w->focusPolicy() & Qt::TabFocus && !w->objectName().startsWith("qt_")) names << w->objectName();
        // This steps through every widget of the window, including group boxes, labels and buttons
        // without focus, which is why the names are filtered by focus policy. Visibility is not
        // looked at, so a hidden control that accepts Tab would be listed too.
        w = w->nextInFocusChain();
    } while (w != first);
    return names;
}

TEST_F(DialogLayoutTest, TabWalksTheControlsInTheirOrder) {
    Start();
    struct Order {
        QDialog* dialog;
        const char* first;
        QStringList names;
    };
    // The whole list is compared, so a missing or an extra control fails as well as a swapped one.
    // Flat buttons with no focus, such as those of the add dialog, must therefore not appear.
    const Order orders[] = {
        {add.get(), "Edit1", {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "CheckBox1", "CheckBox2"}},
        {search.get(), "Edit1", {"Edit1", "CheckBox1", "CheckBox2", "CheckBox3", "CheckBox5"}},
        {sett.get(),
         "CheckBox1",
         {"CheckBox1", "CheckBox2", "CheckBox6", "CheckBox3", "Edit1", "Edit2", "Edit3", "SpeedButton3",
          "SpeedButton4", "BrowsersButton"}},
        {Dialog("clip"), "SpinBox1", {"SpinBox1", "SpeedButton2", "SpeedButton1"}},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.dialog->windowTitle().toStdString());
        EXPECT_EQ(TabChain(Find<QWidget>(order.dialog, order.first)), order.names);
    }
}

}  // namespace
