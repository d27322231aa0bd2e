// The windows in which the user answers a browser: whether it may connect,
// whether a page may have a site's account, whether a login submitted on a
// page is saved. Each opens at once in front, keeps the rest of the program
// waiting until it is answered, and hands the answer to a callback; closing
// it counts as the refusal. A question whose browser went away is taken
// back by closing it with Withdraw, and then answers nothing.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QMessageBox;
class QWidget;

// "A browser asks to connect to Corvalen": the browser's name and the code
// its extension shows; Allow or Deny.
QPointer<QMessageBox> AskToConnect(QWidget* owner, const QString& browser, const QString& code,
                                   std::function<void(bool allowed)> answered);

enum class AccessAnswer { Deny, Once, Always };
// A page asks for the accounts of sites (name and user name, one a line);
// Allow once / Always for this site / Deny.
QPointer<QMessageBox> AskForAccess(QWidget* owner, const QString& page, const QStringList& sites,
                                   std::function<void(AccessAnswer)> answered);

// A login submitted on page: saved as a new site, or as the new password of
// site when one is named; Save or Don't Save.
QPointer<QMessageBox> AskToSave(QWidget* owner, const QString& page, const QString& user, const QString& site,
                                std::function<void(bool save)> answered);

// Closes a question without an answer.
void Withdraw(const QPointer<QMessageBox>& question);
