// The program's end of the browser channel, over its real socket: who may
// connect, which accounts a page gets and after which question, locked
// sites, saving a login, and bad messages that change nothing.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <sodium.h>

#include <memory>
#include <string>

#include "browser_link/browser_access.h"
#include "store/data_lock.h"
#include "store/site_entry.h"
#include "store/sitestore.h"
#include "test_extension.h"
#include "ui/browser_link_service.h"
#include "window_test_support.h"

namespace {

// A client of the socket, as the native host is one.
class Client {
public:
    explicit Client(const QString& path) {
        socket_.connectToServer(path);
        EXPECT_TRUE(socket_.waitForConnected(5000));
    }
    void Send(const std::string& message) {
        socket_.write(QByteArray::fromStdString(FrameMessage(message)));
        socket_.flush();
    }
    // The next message, or "" when none came in time.
    std::string Next(int timeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (std::optional<std::string> message = reader_.Next()) return *message;
            if (clock.elapsed() > timeoutMs) return {};
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            reader_.Add(socket_.readAll().toStdString());
        }
    }

private:
    QLocalSocket socket_;
    FrameReader reader_;
};

QMessageBox* Question(const QString& title, int timeoutMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible() && box->windowTitle() == title)
                return box;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return nullptr;
}

void Press(QMessageBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons())
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return;
        }
    FAIL() << "no button " << text.toStdString();
}

const QString kConnect = QStringLiteral("Corvalen: connect a browser");
const QString kAccess = QStringLiteral("Corvalen: account for a page");
const QString kSave = QStringLiteral("Corvalen: save a login");

class BrowserLinkServiceTest : public testing::Test {
protected:
    BrowserLinkServiceTest() : store(folder.PathBytes()), known(LinkSession::NewAssociation("Chromium", "2026-12-18")) {
        store.LoadRegs();
        store.AddSite({"Bank", "https://www.bank.example/login", "ann", "", "ann-pw"});
        BrowserAccess(folder.PathBytes()).Add(known);
        service = std::make_unique<TBrowserLinkService>(
            store, &owner, [this] { ++unlockShown; }, [this] { ++sitesChanged; });
        EXPECT_TRUE(service->Listen(RealDataFolder(folder.PathBytes())));
    }

    // A connected extension with the known association, past the greeting.
    std::pair<std::unique_ptr<Client>, std::unique_ptr<TestExtension>> Extension() {
        auto client = std::make_unique<Client>(service->SocketPath());
        auto extension = std::make_unique<TestExtension>(known);
        extension->Hello(client->Next());
        return {std::move(client), std::move(extension)};
    }

    // Sends a request and opens its answer; the question, when one is
    // asked, is answered with the button.
    json Ask(Client& client, TestExtension& extension, json body, const QString& question = {},
             const QString& button = {}) {
        client.Send(extension.Request(std::move(body)));
        if (!question.isEmpty()) Press(Question(question), button);
        return extension.Open(client.Next());
    }

    std::size_t Sites() const { return store.SiteLines().size(); }

    DataFolder folder;
    SiteStore store;
    Association known;
    QWidget owner;
    int unlockShown = 0, sitesChanged = 0;
    std::unique_ptr<TBrowserLinkService> service;
};

TEST_F(BrowserLinkServiceTest, ABrowserIsAssociatedOnlyWhenTheUserAllowsWithTheCodeShown) {
    for (const bool allow : {false, true}) {
        Client client(service->SocketPath());
        client.Next();
        unsigned char publicKey[crypto_box_PUBLICKEYBYTES], secretKey[crypto_box_SECRETKEYBYTES];
        crypto_box_keypair(publicKey, secretKey);
        client.Send(json{{"type", "associate"}, {"browser", "Firefox"}, {"publicKey", ToBase64(publicKey, 32)}}.dump());
        const std::string programKey = Bytes(json::parse(client.Next()), "publicKey");
        const std::string code =
            AssociationCode(publicKey, reinterpret_cast<const unsigned char*>(programKey.data()));
        QMessageBox* question = Question(kConnect);
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), QStringLiteral("A browser asks to connect to Corvalen"));
        EXPECT_TRUE(question->informativeText().contains(QString::fromStdString(code.substr(0, 3) + " " + code.substr(3))));
        EXPECT_TRUE(question->informativeText().contains(QStringLiteral("Firefox")));
        Press(question, allow ? QStringLiteral("Allow") : QStringLiteral("Deny"));
        const json answer = json::parse(client.Next());
        const std::vector<Association> kept = BrowserAccess(folder.PathBytes()).Associations();
        if (!allow) {
            EXPECT_EQ(answer.at("type"), "associate-denied");
            EXPECT_EQ(kept.size(), 1u);
            continue;
        }
        ASSERT_EQ(answer.at("type"), "associated");
        const std::string sealed = Bytes(answer, "box");
        std::string inner(sealed.size() - crypto_box_MACBYTES, '\0');
        ASSERT_EQ(crypto_box_open_easy(reinterpret_cast<unsigned char*>(inner.data()),
                                       reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(),
                                       reinterpret_cast<const unsigned char*>(Bytes(answer, "nonce").data()),
                                       reinterpret_cast<const unsigned char*>(programKey.data()), secretKey),
                  0);
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(json::parse(inner).at("id"), kept.back().id);
        EXPECT_EQ(kept.back().browser, "Firefox");
    }
}

TEST_F(BrowserLinkServiceTest, APageGetsItsSiteAccountOnlyAfterTheQuestionAndAlwaysIsRemembered) {
    auto [client, extension] = Extension();
    const json page = {{"action", "get-logins"}, {"url", "https://login.bank.example/"}};
    EXPECT_TRUE(Ask(*client, *extension, page, kAccess, QStringLiteral("Deny")).at("logins").empty());
    const json once = Ask(*client, *extension, page, kAccess, QStringLiteral("Allow once"));
    ASSERT_EQ(once.at("logins").size(), 1u);
    EXPECT_EQ(once.at("logins")[0].at("user"), "ann");
    EXPECT_EQ(once.at("logins")[0].at("password"), "ann-pw");
    // Once was once: asked again, now always.
    EXPECT_EQ(Ask(*client, *extension, page, kAccess, QStringLiteral("Always for this site")).at("logins").size(), 1u);
    EXPECT_EQ(Ask(*client, *extension, page).at("logins").size(), 1u);
    EXPECT_EQ(Question(kAccess, 200), nullptr);
    // Another site, an http page of an https site, a look-alike: nothing, and no question.
    for (const char* url : {"http://www.bank.example/", "https://bank.example.evil.test/", "https://shop.example/"})
        EXPECT_TRUE(Ask(*client, *extension, {{"action", "get-logins"}, {"url", url}}).at("logins").empty()) << url;
    EXPECT_EQ(Question(kAccess, 200), nullptr);
}

TEST_F(BrowserLinkServiceTest, BadMessagesAreRefusedAndTheProgramStillAnswers) {
    auto [client, extension] = Extension();
    const std::string first = extension->Request({{"action", "status"}});
    client->Send(first);
    EXPECT_EQ(extension->Open(client->Next()).at("state"), "unlocked");
    Association stranger = LinkSession::NewAssociation("Stranger", "2026-12-18");
    TestExtension unassociated(stranger);
    const struct {
        std::string message;
        const char* error;
    } bad[] = {
        {"{not json", "not-json"},
        {first, "replayed"},
        {unassociated.Request({{"action", "get-logins"}, {"url", "https://www.bank.example/"}}), "not-associated"},
        {json{{"type", "what"}}.dump(), "unknown-type"},
    };
    for (const auto& c : bad) {
        client->Send(c.message);
        const json answer = json::parse(client->Next());
        EXPECT_EQ(answer.at("type"), "error") << c.error;
        EXPECT_EQ(answer.at("error"), c.error);
    }
    EXPECT_EQ(Question(kAccess, 200), nullptr);
    EXPECT_EQ(Sites(), 1u);
    EXPECT_EQ(Ask(*client, *extension, {{"action", "status"}}).at("state"), "unlocked");
    // An overlong frame ends the connection; others are answered still.
    client->Send(std::string(kLongestLinkMessage + 1, ' '));
    EXPECT_EQ(json::parse(client->Next()).at("error"), "too-long");
    auto [second, secondExtension] = Extension();
    EXPECT_EQ(Ask(*second, *secondExtension, {{"action", "status"}}).at("state"), "unlocked");
}

TEST_F(BrowserLinkServiceTest, ALoginFromAPageIsSavedOnlyOnceTheUserSaysSo) {
    auto [client, extension] = Extension();
    const auto login = [](const char* user, const char* password) {
        return json{{"action", "save-login"}, {"url", "https://www.bank.example/login"}, {"user", user}, {"password", password}};
    };
    const json known = Ask(*client, *extension, login("ann", "ann-pw"));
    EXPECT_EQ(known.at("saved"), false);
    EXPECT_EQ(known.at("known"), true);
    EXPECT_EQ(Question(kSave, 200), nullptr);

    EXPECT_EQ(Ask(*client, *extension, login("dora", "dora-pw"), kSave, QStringLiteral("Don't Save")).at("saved"), false);
    EXPECT_EQ(Sites(), 1u);
    EXPECT_EQ(Ask(*client, *extension, login("dora", "dora-pw"), kSave, QStringLiteral("Save")).at("saved"), true);
    ASSERT_EQ(Sites(), 2u);
    const RecordView added(store.SiteLines()[1]);
    EXPECT_EQ(added.Field(kSiteAddressField), "https://www.bank.example");
    EXPECT_EQ(added.Field(kUserNameField), "dora");
    EXPECT_EQ(sitesChanged, 1);

    // A new password for a known user changes that site only.
    EXPECT_EQ(Ask(*client, *extension, login("ann", "new-pw"), kSave, QStringLiteral("Save")).at("saved"), true);
    EXPECT_EQ(Sites(), 2u);
    EXPECT_EQ(Ask(*client, *extension, login("ann", "new-pw")).at("known"), true);
}

TEST_F(BrowserLinkServiceTest, LockedSitesAnswerLockedAndBringTheUnlockViewUp) {
    store.TurnOnVault("blue whale 7", kMinimumVaultKdf);
    store.Lock();
    auto [client, extension] = Extension();
    EXPECT_EQ(Ask(*client, *extension, {{"action", "status"}}).at("state"), "locked");
    const json answer = Ask(*client, *extension, {{"action", "get-logins"}, {"url", "https://www.bank.example/"}});
    EXPECT_EQ(answer.at("error"), "locked");
    EXPECT_FALSE(answer.contains("logins"));
    EXPECT_EQ(unlockShown, 1);
    EXPECT_EQ(Question(kAccess, 200), nullptr);
    store.Unlock("blue whale 7");
    EXPECT_EQ(Ask(*client, *extension, {{"action", "get-logins"}, {"url", "https://www.bank.example/"}}, kAccess,
                  QStringLiteral("Allow once"))
                  .at("logins")
                  .size(),
              1u);
}

}  // namespace
