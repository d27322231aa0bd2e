// The Browsers dialog: the associated browsers listed, one removed.
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "browser_link/browser_access.h"
#include "ui/browsers_dialog.h"
#include "window_test_support.h"

namespace {

// Stores two associations through one BrowserAccess, then lets a TBrowsersDialog opened on the
// same folder list them and remove one. The dialog gets just the folder path, so the two objects
// meet in the stored data. That is why the last lookups go through access: they show that the
// click on RemoveButton reached the store and not just the list.
TEST(BrowsersDialog, ListsTheAssociatedBrowsersAndRemovesTheSelectedOne) {
    DataFolder folder;
    BrowserAccess access(folder.PathBytes());
    const Association chromium = LinkSession::NewAssociation("Chromium", "2026-12-18");
    const Association firefox = LinkSession::NewAssociation("Firefox", "2026-12-19");
    access.Add(chromium);
    access.Add(firefox);

    TBrowsersDialog dialog(folder.PathBytes());
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("BrowserList"));
    auto* remove = dialog.findChild<QPushButton*>(QStringLiteral("RemoveButton"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(remove, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Chromium"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("2026-12-18"));
    EXPECT_EQ(list->topLevelItem(1)->text(2), QString::fromStdString(firefox.id));
    // Nothing selected, nothing to remove.
    EXPECT_FALSE(remove->isEnabled());

    // Selecting a row is what enables RemoveButton. click() on a disabled button does nothing,
    // hence the ASSERT before it.
    list->setCurrentItem(list->topLevelItem(0));
    ASSERT_TRUE(remove->isEnabled());
    remove->click();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Firefox"));
    EXPECT_FALSE(access.Find(chromium.id));
    EXPECT_TRUE(access.Find(firefox.id));
}

}  // namespace
