// Passwords do not stay on the clipboard: one copied through the guard is
// removed again after a delay, and when the program ends normally, each time
// only while the clipboard still holds that password, so whatever the user
// copied since stays.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class QLineEdit;
class QTimer;

class TClipboardGuard : public QObject {
    Q_OBJECT
public:
    // delay gives the time a password may stay, looked up at each copy; zero
    // or less keeps it until the program ends.
    using DelayFunction = std::function<std::chrono::milliseconds()>;

    explicit TClipboardGuard(DelayFunction delay, QObject* parent = nullptr);
    // Clears a password that is still on the clipboard.
    ~TClipboardGuard() override;

    // Puts the password on the clipboard, marked as secret for clipboard
    // managers, and starts its delay.
    void CopyPassword(const QString& password);
    // A password field's own copy and cut (keys or context menu) would put the
    // password on the clipboard unmarked and for good: what the field copies
    // is taken over as a password copied through the guard.
    void GuardCopiesFrom(QLineEdit* field);
    // Removes the last copied password when the clipboard still holds it.
    void ClearIfStillOurs();
    // True while a copied password waits for its delay to run out.
    bool Waiting() const;

private:
    DelayFunction delay_;
    QTimer* timer_ = nullptr;
    QString copied_;
    bool holding_ = false;
};
