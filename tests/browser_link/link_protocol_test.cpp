/*
 * Drives one LinkSession from the browser's side and checks what it accepts, what it refuses and
 * what it sends back. A TestExtension takes the challenge out of the session's hello and seals
 * requests under the shared association key; answers are opened again with that key, or with
 * libsodium directly while associating. The order of requests matters because both ends keep
 * state: the extension counts its requests upward, and the session refuses a counter it has
 * already passed. Framing, which cuts a stream of bytes into messages, is tested apart from any
 * session.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "browser_link/link_protocol.h"
#include "test_extension.h"

namespace {

using nlohmann::json;

// Each test gets a fresh session and an extension that already knows its challenge, so the first
// request of a test carries counter 1.
class LinkSessionTest : public testing::Test {
protected:
    // Members are built in the order they are declared, so known must stay above extension, which
    // copies it, key included. The hello comes before any request because Request puts the
    // challenge from it into every body.
    LinkSessionTest() : known(LinkSession::NewAssociation("Chromium", "2026-12-18")), extension(known) {
        extension.Hello(session.Hello());
    }

    // The lookup passed to the session knows one id, that of the fixture's association; any other
    // gives nullopt, which the session reports as not-associated.
    LinkSession::Received Receive(const std::string& message) {
        return session.Receive(message, [this](std::string_view id) -> std::optional<Association> {
            if (id == known.id) return known;
            return std::nullopt;
        });
    }

    Association known;
    LinkSession session;
    TestExtension extension;
};

TEST_F(LinkSessionTest, AnAssociatedRequestIsOpenedAndItsAnswerSealedWithItsCounter) {
    const LinkSession::Received received = Receive(extension.Request({{"action", "get-logins"}, {"url", "https://a.test/"}}));
    ASSERT_EQ(received.kind, LinkSession::Received::Kind::Request) << received.answer;
    EXPECT_EQ(received.action, "get-logins");
    EXPECT_EQ(received.associationId, known.id);
    EXPECT_EQ(received.body.at("url"), "https://a.test/");
    const std::string sealed = session.Seal(known, {{"state", "unlocked"}});
    // Finding a word of the body in the message would mean that the answer went out unsealed.
    EXPECT_EQ(sealed.find("unlocked"), std::string::npos);
    const json answer = extension.Open(sealed);
    EXPECT_EQ(answer.at("state"), "unlocked");
    // The body given to Seal has no counter, so the session adds the one of the request it
    // answers, here the first.
    EXPECT_EQ(answer.at("counter"), 1);
}

// Each bad message is refused with its own error; the session then still
// answers the next good request, whose counter follows the last good one.
TEST_F(LinkSessionTest, BadMessagesAreRefusedEachWithItsErrorAndTheSessionGoesOn) {
    // Kept as text so that exactly the same bytes can be sent a second time below, when counter 1
    // is already used up.
    const std::string first = extension.Request({{"action", "status"}});
    ASSERT_EQ(Receive(first).kind, LinkSession::Received::Kind::Request);

    // Goes with the right id: the association is found, but its key does not open the box.
    LinkKey wrongKey{};
    randombytes_buf(wrongKey.data(), wrongKey.size());
    Association stranger = LinkSession::NewAssociation("Stranger", "2026-12-18");
    TestExtension unassociated(stranger);
    // elsewhere shares the association with extension but took its challenge from another session,
    // so its box opens here and the challenge inside is foreign.
    LinkSession other;
    TestExtension elsewhere(known);
    elsewhere.Hello(other.Hello());
    // One flipped bit in the middle of the box makes the authentication tag fail, although id,
    // nonce and key are all right.
    json tampered = json::parse(extension.Request({{"action", "status"}}));
    std::string box = Bytes(tampered, "box");
    box[box.size() / 2] ^= 1;
    tampered["box"] = ToBase64(reinterpret_cast<const unsigned char*>(box.data()), box.size());

    const struct {
        const char* what;
        std::string message;
        const char* error;
    } bad[] = {
        {"too long", std::string(kLongestLinkMessage + 1, ' '), "too-long"},
        {"not JSON", "{\"type\":", "not-json"},
        {"not an object", "[1,2]", "not-json"},
        {"unknown type", json{{"type", "gimme"}}.dump(), "unknown-type"},
        {"not associated", unassociated.Request({{"action", "status"}}), "not-associated"},
        {"no id", json{{"type", "request"}}.dump(), "not-associated"},
        {"wrong key", extension.Request({{"action", "status"}}, &wrongKey), "bad-key"},
        {"tampered", tampered.dump(), "bad-key"},
        {"replayed", first, "replayed"},
        {"old counter", extension.Request({{"action", "status"}, {"counter", 1}}), "replayed"},
        {"another connection's challenge", elsewhere.Request({{"action", "status"}}), "replayed"},
        {"no counter", extension.Request({{"action", "status"}, {"counter", "7"}}), "replayed"},
        {"bad nonce", json{{"type", "request"}, {"id", known.id}, {"nonce", "AAAA"}, {"box", "AAAA"}}.dump(),
         "bad-message"},
        {"bad key size", json{{"type", "associate"}, {"browser", "X"}, {"publicKey", "AAAA"}}.dump(), "bad-message"},
    };
    for (const auto& c : bad) {
        const LinkSession::Received received = Receive(c.message);
        EXPECT_EQ(received.kind, LinkSession::Received::Kind::Answer) << c.what;
        EXPECT_TRUE(received.refused) << c.what;
        // These errors are read without a key, unlike the one for an unknown action below, which
        // has to be opened first.
        const json answer = json::parse(received.answer);
        EXPECT_EQ(answer.at("type"), "error") << c.what;
        EXPECT_EQ(answer.at("error"), c.error) << c.what;
        EXPECT_FALSE(answer.at("message").get<std::string>().empty()) << c.what;
    }

    // An unknown action is refused inside the sealed answer.
    const LinkSession::Received unknown = Receive(extension.Request({{"action", "dump-all"}}));
    EXPECT_TRUE(unknown.refused);
    EXPECT_EQ(extension.Open(unknown.answer).at("error"), "unknown-action");

    // This request carries counter 5: the first took 1, the tampered one 2, the one under the
    // wrong key 3 and the unknown action 4, while rows that set their own counter leave the count
    // alone. The session has to accept such gaps.
    const LinkSession::Received after = Receive(extension.Request({{"action", "status"}}));
    EXPECT_EQ(after.kind, LinkSession::Received::Kind::Request) << after.answer;
}

TEST_F(LinkSessionTest, AssociatingShowsOneCodeOnBothSidesAndHandsTheKeyOnlyToTheAskingExtension) {
    unsigned char publicKey[crypto_box_PUBLICKEYBYTES], secretKey[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(publicKey, secretKey);
    const LinkSession::Received asked = Receive(
        json{{"type", "associate"}, {"browser", "Firefox"}, {"publicKey", ToBase64(publicKey, sizeof publicKey)}}.dump());
    ASSERT_EQ(asked.kind, LinkSession::Received::Kind::Associate) << asked.answer;
    EXPECT_EQ(asked.browser, "Firefox");
    const json keyMessage = json::parse(asked.answer);
    const std::string programKey = Bytes(keyMessage, "publicKey");
    // Asserted before the bytes are used as a key: the calls below get a bare pointer and would
    // read past the end of a shorter string.
    ASSERT_EQ(programKey.size(), 32u);
    // The code is worked out again from both public keys, as the extension would do it, so a key
    // exchanged on the way would show as a different code.
    EXPECT_EQ(asked.code, AssociationCode(publicKey, reinterpret_cast<const unsigned char*>(programKey.data())));
    EXPECT_EQ(asked.code.size(), 6u);

    // Associated gets only the new association. The session seals it to the public key of the
    // associate request received before, so the two calls must come in this order.
    const Association made = LinkSession::NewAssociation("Firefox", "2026-12-18");
    const json associated = json::parse(session.Associated(made));
    EXPECT_EQ(associated.at("type"), "associated");
    const std::string nonce = Bytes(associated, "nonce");
    const std::string sealed = Bytes(associated, "box");
    // Sealing adds crypto_box_MACBYTES bytes to the text, so the opened text is shorter by that
    // many.
    std::string inner(sealed.size() - crypto_box_MACBYTES, '\0');
    ASSERT_EQ(crypto_box_open_easy(reinterpret_cast<unsigned char*>(inner.data()),
                                   reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(),
                                   reinterpret_cast<const unsigned char*>(nonce.data()),
                                   reinterpret_cast<const unsigned char*>(programKey.data()), secretKey),
              0);
    const json handed = json::parse(inner);
    EXPECT_EQ(handed.at("id"), made.id);
    EXPECT_EQ(FromBase64(handed.at("key").get<std::string>()),
              std::string(reinterpret_cast<const char*>(made.key.data()), made.key.size()));

    // Another key pair cannot open it.
    unsigned char otherPublic[crypto_box_PUBLICKEYBYTES], otherSecret[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(otherPublic, otherSecret);
    EXPECT_NE(crypto_box_open_easy(reinterpret_cast<unsigned char*>(inner.data()),
                                   reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(),
                                   reinterpret_cast<const unsigned char*>(nonce.data()),
                                   reinterpret_cast<const unsigned char*>(programKey.data()), otherSecret),
              0);
}

TEST(FrameReader, CutsMessagesAcrossPiecesAndBreaksOnAnOverlongFrame) {
    FrameReader reader;
    const std::string both = FrameMessage("{\"a\":1}") + FrameMessage("{}");
    // The cut after 3 bytes falls inside the first frame, whose text alone is 7 bytes long, so
    // Next has nothing to give until the rest is added. Then both messages come out singly and in
    // order.
    reader.Add(std::string_view(both).substr(0, 3));
    EXPECT_FALSE(reader.Next());
    reader.Add(std::string_view(both).substr(3));
    EXPECT_EQ(reader.Next(), "{\"a\":1}");
    EXPECT_EQ(reader.Next(), "{}");
    EXPECT_FALSE(reader.Next());
    reader.Add(FrameMessage(std::string(kLongestLinkMessage + 1, 'x')));
    EXPECT_FALSE(reader.Next());
    // Next gives nothing both for an unfinished frame and for an overlong one; Broken is what
    // tells them apart.
    EXPECT_TRUE(reader.Broken());
}

}  // namespace
