#include "ui/lock_view.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <utility>

#include "platform/clipboard_guard.h"
#include "platform/error_report.h"
#include "platform/idle_watch.h"
#include "platform/text_codec.h"
#include "store/secret_memory.h"
#include "ui/main_menus.h"
#include "ui/secret_text.h"
#include "ui/wait_cursor.h"
#include "ui/window_style.h"

LockView::LockView(SiteStore& store, Parts parts, MainMenus& menus, TIdleWatch& idleWatch, TClipboardGuard& clipboard,
                   QDialog& panel, std::function<void()> clearSites)
    : store_(store),
      parts_(std::move(parts)),
      menus_(menus),
      idleWatch_(idleWatch),
      clipboard_(clipboard),
      panel_(panel),
      clearSites_(std::move(clearSites)) {
    parts_.unlockView->setAccessibleName(QStringLiteral("Locked sites"));
    LiftTextLimits(parts_.unlockView);
    // White like the list it stands in for; a refusal in the colour of an error.
    parts_.unlockView->setBackgroundRole(QPalette::Base);
    parts_.failure->setStyleSheet(QStringLiteral("color: #c00000;"));
}

void LockView::Show() {
    const bool vault = store_.HasVault();
    const bool locked = store_.Locked();
    // From the vault's first sight on, nothing of the process is for others to read.
    if (vault) KeepProcessUndumpable();
    parts_.unlockView->setVisible(locked);
    parts_.siteList->setVisible(!locked);
    parts_.siteDetails->setEnabled(!locked);
    // Every command that reads or changes a site waits for the unlock.
    for (QWidget* control : parts_.siteCommands) control->setEnabled(!locked);
    menus_.ShowLockState(vault, locked);
    // What was typed never waits, hidden, for the next lock.
    parts_.password->clear();
    if (locked) {
        idleWatch_.Stop();
        clearSites_();
        parts_.password->setFocus();
    } else {
        parts_.failure->clear();
        parts_.password->setAccessibleDescription(QString());
        if (vault) idleWatch_.Start();
        else idleWatch_.Stop();
    }
}

void LockView::CloseWindowsOverSites() {
    // Innermost first: a message box asked from a dialog closes before the dialog.
    for (int round = 0; round < 16; ++round) {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog || !dialog->isVisible()) break;
        dialog->reject();
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(window); menu && menu->isVisible()) menu->close();
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) dialog->reject();
    }
    if (panel_.isVisible()) panel_.reject();
}

void LockView::Lock() {
    if (!store_.HasVault()) return;
    if (store_.Locked() && parts_.unlockView->isVisibleTo(parts_.unlockView->window())) return;
    CloseWindowsOverSites();
    clearSites_();
    clipboard_.ClearIfStillOurs();
    if (!store_.Locked()) store_.Lock();
    Show();
}

std::optional<ConflictMerge> LockView::Unlock() {
    if (!store_.Locked()) return std::nullopt;
    const TypedSecret typed(parts_.password);
    WipeLineEdit(parts_.password);
    ConflictMerge merged;
    try {
        WaitCursor wait;
        merged = store_.Unlock(typed.Bytes());
    } catch (const StoreError& error) {
        // Said in the view itself; the field waits for the next try.
        ShowFailure(error.what());
        parts_.password->setFocus();
        return std::nullopt;
    }
    Show();
    return merged;
}

void LockView::ShowFailure(const std::string& storeText) {
    parts_.failure->setText(ErrorReportText(StoreText(storeText)));
    // Screen readers say it at once, and again with the field it is about.
    parts_.password->setAccessibleDescription(parts_.failure->text());
    QAccessibleEvent alert(parts_.failure, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
