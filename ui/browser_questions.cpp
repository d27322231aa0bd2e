/*
 * Puts the browser channel's questions to the user without blocking the caller. Each public asking
 * function words its question and translates the index of the pressed button, while Ask builds and
 * shows the box and returns at once. The answer comes later through a callback that runs at most
 * once, because both signals of the box share one function and empty it before calling it.
 * Withdraw closes a box without any answer.
 */
#include "ui/browser_questions.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <vector>

#include "ui/modal_windows.h"

namespace {

// A question with buttons, the last of which is the refusal (also Esc and
// closing the window); answered gets the index of the button pressed.
QPointer<QMessageBox> Ask(QWidget* owner, const QString& title, const QString& text, const QString& details,
                          const QStringList& buttons, std::function<void(int)> answered) {
    auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, owner);
    // The box deletes itself once closed, so callers get a QPointer, which turns null by then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(details);
    box->setWindowModality(Qt::ApplicationModal);
    std::vector<QPushButton*> added;
    for (int k = 0; k < buttons.size(); ++k)
        added.push_back(box->addButton(buttons[k], k + 1 == buttons.size() ? QMessageBox::RejectRole
                                                                            : QMessageBox::AcceptRole));
    // Enter pressed by chance as the box comes up refuses too. back() needs at least one button,
    // so buttons must not be empty.
    box->setDefaultButton(added.back());
    box->setEscapeButton(added.back());
    // Shared by both handlers: a pressed button raises buttonClicked and then finished, and the
    // second must see that the answer was given.
    auto pending = std::make_shared<std::function<void(int)>>(std::move(answered));
    QObject::connect(box, &QMessageBox::buttonClicked, box, [added, pending](QAbstractButton* button) {
        for (std::size_t k = 0; k < added.size(); ++k)
            if (added[k] == button && *pending) {
                // Taken out and emptied before the call, so that nothing the callback sets off can
                // answer a second time.
                auto call = std::move(*pending);
                *pending = nullptr;
                call(int(k));
            }
    });
    // Closed by the window manager: the refusal, unless withdrawn.
    QObject::connect(box, &QMessageBox::finished, box, [box, pending, refusal = int(added.size()) - 1] {
        if (*pending && !box->property("withdrawn").toBool()) {
            auto call = std::move(*pending);
            *pending = nullptr;
            call(refusal);
        }
    });
    // show() instead of exec(): the caller goes on, and other connections are served while the box
    // is open.
    box->show();
    BringToFront(box);
    return box;
}

}  // namespace

QPointer<QMessageBox> AskToConnect(QWidget* owner, const QString& browser, const QString& code,
                                   std::function<void(bool)> answered) {
    // Split for easier comparing: "123456" is shown as "123 456".
    const QString shown = code.left(3) + QLatin1Char(' ') + code.mid(3);
    // The arg() with two texts fills both places in one pass, so a browser name that contains "%2"
    // is shown as it is and does not take in the code.
    return Ask(owner, QStringLiteral("Corvalen: connect a browser"),
               QStringLiteral("A browser asks to connect to Corvalen"),
               QStringLiteral("Browser: %1\nCode: %2\n\nAllow it only if Corvalen's extension in your browser "
                              "shows the same code. An allowed browser can ask for the accounts of the pages "
                              "you open.")
                   .arg(browser, shown),
               {QStringLiteral("&Allow"), QStringLiteral("&Deny")},
               [answered = std::move(answered)](int button) { answered(button == 0); });
}

QPointer<QMessageBox> AskForAccess(QWidget* owner, const QString& page, const QStringList& sites,
                                   std::function<void(AccessAnswer)> answered) {
    return Ask(owner, QStringLiteral("Corvalen: account for a page"),
               QStringLiteral("The page %1 asks for your account.").arg(page),
               QStringLiteral("Sites:\n%1").arg(sites.join(QLatin1Char('\n'))),
               {QStringLiteral("Allow &once"), QStringLiteral("Al&ways for this site"), QStringLiteral("&Deny")},
               [answered = std::move(answered)](int button) {
                   // Follows the order of the buttons above; an index other than 0 and 1 denies.
                   answered(button == 0 ? AccessAnswer::Once : button == 1 ? AccessAnswer::Always : AccessAnswer::Deny);
               });
}

QPointer<QMessageBox> AskToSave(QWidget* owner, const QString& page, const QString& user, const QString& site,
                                std::function<void(bool)> answered) {
    // An empty site stands for a login that would become a new site.
    const QString what = site.isEmpty()
                             ? QStringLiteral("Add it to Corvalen as a new site?")
                             : QStringLiteral("Save it as the new password of \"%1\"?").arg(site);
    return Ask(owner, QStringLiteral("Corvalen: save a login"),
               QStringLiteral("The page %1 sent a login for the user name \"%2\".").arg(page, user), what,
               {QStringLiteral("&Save"), QStringLiteral("Do&n't Save")},
               [answered = std::move(answered)](int button) { answered(button == 0); });
}

void Withdraw(const QPointer<QMessageBox>& question) {
    // Null when nothing was asked or the box is already deleted.
    if (!question) return;
    // Must be set before close(), which raises finished during the call; without the mark that
    // handler would report a refusal.
    question->setProperty("withdrawn", true);
    question->close();
}
