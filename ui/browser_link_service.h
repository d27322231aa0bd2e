// The program's end of the browser channel: listens on the data folder's
// browser socket (only the user's own processes can connect), answers the
// requests of associated extensions from the store, and asks the user, in
// windows of its own, before a browser is associated, before a site's
// account first goes to a page and before a login from a page is saved.
// Each connection's messages are answered in order; while a question is
// open, its later messages wait. Nothing of a message is written anywhere.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "browser_link/browser_access.h"
#include "browser_link/link_protocol.h"
#include "browser_link/page_logins.h"
#include "browser_link/page_match.h"

class QLocalSocket;
class QMessageBox;
class QWidget;
class SiteStore;

class TBrowserLinkService : public QObject {
    Q_OBJECT
public:
    // showUnlock brings the unlock view up for a request that found the sites
    // locked; sitesChanged runs after a login from a page was saved.
    TBrowserLinkService(SiteStore& store, QWidget* owner, std::function<void()> showUnlock,
                        std::function<void()> sitesChanged, QObject* parent = nullptr);
    ~TBrowserLinkService() override;

    // Listens on the socket of the data folder (its real path); a socket
    // left by a copy that was killed is taken over. False when it cannot.
    bool Listen(const std::string& realFolder);
    QString SocketPath() const { return server_.fullServerName(); }

private:
    struct Connection {
        QLocalSocket* socket = nullptr;
        FrameReader reader;
        LinkSession session;
        std::deque<std::string> waiting;
        QPointer<QMessageBox> question;
    };

    void Take(QLocalSocket* socket);
    void Drop(Connection* connection);
    void Send(Connection& connection, const std::string& message);
    void WorkOff(Connection& connection);
    void Handle(Connection& connection, const std::string& message);
    void Answer(Connection& connection, const Association& association, const LinkSession::Received& request);
    void GiveLogins(Connection& connection, const Association& association, const WebAddress& page);
    void SaveLogin(Connection& connection, const Association& association, const WebAddress& page,
                   const std::string& user, const std::string& password);

    SiteStore& store_;
    QWidget* owner_;
    std::function<void()> showUnlock_, sitesChanged_;
    QLocalServer server_;
    std::unique_ptr<BrowserAccess> access_;
    PublicSuffixes suffixes_;
    StoreHostIndex index_;
    std::vector<std::unique_ptr<Connection>> connections_;
};
