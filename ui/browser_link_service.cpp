/*
 * Serves browser extensions over a local socket, from the greeting to handing out and saving
 * logins. Bytes from a socket pass through the connection's reader into its waiting queue; WorkOff
 * takes one message at a time, and Handle sends the session's ready answer, asks about a new
 * browser or passes a request on to Answer. A step that needs the user stores its box in the
 * connection's question and returns, which halts WorkOff for that connection alone. The box's
 * callback sends the answer, clears question and calls WorkOff again, in that order. These
 * callbacks refer to the connection, so a box must be withdrawn before its connection goes.
 */
#include "ui/browser_link_service.h"

#include <QDate>
#include <QLocalSocket>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>

#include "browser_link/browser_channel.h"
#include "platform/text_codec.h"
#include "store/site_details.h"
#include "store/site_entry.h"
#include "store/sitestore.h"
#include "store/store_errors.h"
#include "ui/browser_questions.h"

namespace {

// Messages a connection may have waiting while a question is open; a client
// that sends more is dropped.
constexpr std::size_t kMostWaiting = 16;

QString Shown(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString PageName(const WebAddress& page) { return Shown(SiteAddressForPage(page)); }

}  // namespace

TBrowserLinkService::TBrowserLinkService(SiteStore& store, QWidget* owner, std::function<void()> showUnlock,
                                         std::function<void()> sitesChanged, QObject* parent)
    : QObject(parent),
      store_(store),
      owner_(owner),
      showUnlock_(std::move(showUnlock)),
      sitesChanged_(std::move(sitesChanged)),
      access_(std::make_unique<BrowserAccess>(store.DataFolder())) {
    // Has to come before listen(), which applies the option when it creates the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // One signal can stand for several pending connections, hence the loop until none is left.
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) Take(socket);
    });
}

TBrowserLinkService::~TBrowserLinkService() {
    // The boxes belong to owner_ and can outlive the service, while their callbacks use it and its
    // connections. A withdrawn box no longer calls back.
    for (const auto& connection : connections_) Withdraw(connection->question);
}

bool TBrowserLinkService::Listen(const std::string& realFolder) {
    const QString path = QString::fromStdString(BrowserSocketPath(realFolder));
    if (server_.listen(path)) return true;
    if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
    // removeServer deletes the socket file whether or not a process still listens on it, so the
    // caller must make sure that no other running copy serves this folder. Other listen errors are
    // not retried, as removing the file is meant for a leftover one only.
    QLocalServer::removeServer(path);
    return server_.listen(path);
}

void TBrowserLinkService::Take(QLocalSocket* socket) {
    // Held by pointer so that its address stays the same when connections_ grows or loses an
    // element; the handlers below and the callbacks of questions keep that address.
    auto made = std::make_unique<Connection>();
    Connection* connection = made.get();
    connection->socket = socket;
    connections_.push_back(std::move(made));
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, this, [this, connection] { Drop(connection); });
    connect(socket, &QLocalSocket::readyRead, this, [this, connection] {
        // One read may bring part of a message or several at once. The reader keeps an unfinished
        // rest until more bytes come, and the loop takes out each complete message.
        connection->reader.Add(connection->socket->readAll().toStdString());
        while (std::optional<std::string> message = connection->reader.Next())
            connection->waiting.push_back(std::move(*message));
        // The queue is filled before WorkOff runs, so messages of a single read count as waiting
        // even with no question open: 16 are accepted, 17 end the connection.
        if (connection->reader.Broken() || connection->waiting.size() > kMostWaiting) {
            Send(*connection, LinkSession::Error("too-long", "The message is longer than Corvalen takes."));
            // Pending data is still written before the socket closes, so the error can reach the
            // client. The disconnected signal may come during this call and make Drop free the
            // connection, so nothing may touch it afterwards.
            connection->socket->disconnectFromServer();
            return;
        }
        WorkOff(*connection);
    });
    Send(*connection, connection->session.Hello());
}

void TBrowserLinkService::Drop(Connection* connection) {
    // Compares addresses only, so a pointer to a connection already erased does no harm here.
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                     [connection](const auto& held) { return held.get() == connection; });
    if (found == connections_.end()) return;
    // The order matters: first the question, whose callback refers to the connection, then the
    // socket's signals, whose handlers hold its address, and only then the erase that frees it.
    Withdraw(connection->question);
    connection->socket->disconnect(this);
    // Drop usually runs inside a signal of this very socket, so it must not be deleted on the
    // spot.
    connection->socket->deleteLater();
    connections_.erase(found);
}

void TBrowserLinkService::Send(Connection& connection, const std::string& message) {
    connection.socket->write(QByteArray::fromStdString(FrameMessage(message)));
    // Starts writing now instead of waiting for the event loop.
    connection.socket->flush();
}

// Handles messages in order until one opens a question. With A, B and C waiting and A asking the
// user, B and C stay queued until A's callback calls this again.
void TBrowserLinkService::WorkOff(Connection& connection) {
    while (!connection.question && !connection.waiting.empty()) {
        const std::string message = std::move(connection.waiting.front());
        connection.waiting.pop_front();
        Handle(connection, message);
    }
}

void TBrowserLinkService::Handle(Connection& connection, const std::string& message) {
    LinkSession::Received received = connection.session.Receive(
        message, [this](std::string_view id) { return access_->Find(id); });
    switch (received.kind) {
        case LinkSession::Received::Kind::Answer:
            Send(connection, received.answer);
            return;
        case LinkSession::Received::Kind::Associate: {
            Send(connection, received.answer);
            // Copied because the callback runs after received is gone.
            const std::string browser = received.browser;
            connection.question = AskToConnect(owner_, Shown(browser), Shown(received.code),
                                               [this, &connection, browser](bool allowed) {
                                                   // Stays false both when the user refuses and when
                                                   // storing fails. The browser hears that it is
                                                   // associated only once access_ holds the
                                                   // association, since its later requests are looked
                                                   // up there.
                                                   bool kept = false;
                                                   const Association made = LinkSession::NewAssociation(
                                                       browser, QDate::currentDate().toString(Qt::ISODate).toStdString());
                                                   if (allowed) {
                                                       try {
                                                           access_->Add(made);
                                                           kept = true;
                                                       } catch (const StoreError&) {
                                                       }
                                                   }
                                                   if (kept) {
                                                       Send(connection, connection.session.Associated(made));
                                                   } else {
                                                       Send(connection, connection.session.AssociationDenied());
                                                   }
                                                   // The box still exists while its callback runs, so
                                                   // question would not be null by itself yet, and
                                                   // WorkOff would stop at once.
                                                   connection.question.clear();
                                                   WorkOff(connection);
                                               });
            return;
        }
        case LinkSession::Received::Kind::Request: {
            const std::optional<Association> association = access_->Find(received.associationId);
            if (association) Answer(connection, *association, received);
            return;
        }
    }
}

void TBrowserLinkService::Answer(Connection& connection, const Association& association,
                                 const LinkSession::Received& request) {
    // Answered before the lock check, so a browser can learn the state without bringing up the
    // unlock view. The actions below need the sites unlocked.
    if (request.action == "status") {
        Send(connection, connection.session.Seal(association, {{"state", store_.Locked() ? "locked" : "unlocked"}}));
        return;
    }
    if (store_.Locked()) {
        Send(connection, connection.session.Seal(
                             association, {{"error", "locked"}, {"message", "Corvalen is locked: unlock it first."}}));
        // The request is not kept for later: the browser has its answer already and must ask again
        // after the unlock.
        if (showUnlock_) showUnlock_();
        return;
    }
    const std::optional<WebAddress> page = ReadPageAddress(request.body.value("url", ""));
    if (!page) {
        Send(connection, connection.session.Seal(
                             association, {{"error", "bad-url"}, {"message", "Only http and https pages are served."}}));
        return;
    }
    if (request.action == "get-logins") {
        GiveLogins(connection, association, *page);
        return;
    }
    // An action other than status and get-logins is treated as a login to save from here on.
    const std::string user = request.body.value("user", ""), password = request.body.value("password", "");
    if (user.empty() || password.empty()) {
        Send(connection, connection.session.Seal(
                             association, {{"error", "bad-message"}, {"message", "A login needs a user name and a password."}}));
        return;
    }
    SaveLogin(connection, association, *page, user, password);
}

void TBrowserLinkService::GiveLogins(Connection& connection, const Association& association, const WebAddress& page) {
    const std::vector<PageLogin> logins = LoginsForPage(store_, index_, page, suffixes_);
    // Captures the logins by value, as it may run long after this method has returned. With false
    // it still sends the logins that are always allowed and leaves out the rest, so a refusal
    // gives a shorter or empty list, not an error.
    const auto send = [this, &connection, association, logins](bool allAllowed) {
        nlohmann::json list = nlohmann::json::array();
        for (const PageLogin& login : logins)
            if (allAllowed || access_->AlwaysAllowed(login.number))
                list.push_back({{"site", login.number}, {"name", login.name}, {"user", login.user},
                                {"password", login.password}});
        Send(connection, connection.session.Seal(association, {{"logins", std::move(list)}}));
    };
    // Only logins without a lasting permission are asked about. If A is always allowed and B is
    // not, the box names B alone; Deny then sends A, and the other two answers send both.
    QStringList asked;
    std::vector<std::string> askedNumbers;
    for (const PageLogin& login : logins)
        if (!access_->AlwaysAllowed(login.number)) {
            asked << QStringLiteral("%1 (%2)").arg(StoreText(login.name), StoreText(login.user));
            askedNumbers.push_back(login.number);
        }
    // Also true when the page has no logins at all: an empty list goes out without a question.
    if (asked.isEmpty()) {
        send(true);
        return;
    }
    connection.question = AskForAccess(owner_, PageName(page), asked,
                                       [this, &connection, send, askedNumbers](AccessAnswer answer) {
                                           try {
                                               // Stored before sending, but a failure here does not
                                               // hold back the logins the user has just allowed.
                                               if (answer == AccessAnswer::Always)
                                                   for (const std::string& number : askedNumbers)
                                                       access_->AllowAlways(number);
                                           } catch (const StoreError&) {
                                               // Given this once; asked again next time.
                                           }
                                           send(answer != AccessAnswer::Deny);
                                           connection.question.clear();
                                           WorkOff(connection);
                                       });
}

void TBrowserLinkService::SaveLogin(Connection& connection, const Association& association, const WebAddress& page,
                                    const std::string& user, const std::string& password) {
    // Known means there is nothing to change, so the browser gets its answer without a question
    // and the store is not written.
    const LoginSave plan = PlanLoginSave(LoginsForPage(store_, index_, page, suffixes_), user, password);
    if (plan.kind == LoginSave::Kind::Known) {
        Send(connection, connection.session.Seal(association, {{"saved", false}, {"known", true}}));
        return;
    }
    // AskToSave words its question by this: empty offers a new site, a name offers to replace that
    // site's password.
    QString siteName;
    if (plan.kind == LoginSave::Kind::NewPassword)
        if (const std::optional<SiteDetails> site = DetailsOf(store_, plan.number)) siteName = StoreText(site->siteName);
    connection.question = AskToSave(
        owner_, PageName(page), StoreText(user), siteName,
        [this, &connection, association, page, user, password, plan](bool save) {
            // The answer for a refusal, which carries no error.
            nlohmann::json answer = {{"saved", false}};
            if (save) {
                try {
                    if (plan.kind == LoginSave::Kind::NewSite) {
                        // The page's host becomes the name of the new site, and the email stays
                        // empty.
                        store_.AddSite({page.host, SiteAddressForPage(page), user, "", password});
                    } else if (const std::optional<SiteDetails> site = DetailsOf(store_, plan.number)) {
                        // The entry is replaced as a whole, so the other fields are read afresh
                        // and written back beside the new password; the user may have edited them
                        // while the box was open. A subscribed without a value is written as
                        // false.
                        ReplaceSiteEntry(store_, site->number, site->dateAdded,
                                         {site->siteName, site->siteAddress, site->userName, site->email, password,
                                          site->subscribed.value_or(false)});
                    }
                    answer = {{"saved", true}};
                    if (sitesChanged_) sitesChanged_();
                } catch (const StoreError& error) {
                    // A failed save becomes an ordinary answer with the reason, and the connection
                    // goes on to its next message.
                    answer = {{"saved", false}, {"error", "save-failed"}, {"message", error.what()}};
                }
            }
            Send(connection, connection.session.Seal(association, answer));
            connection.question.clear();
            WorkOff(connection);
        });
}
