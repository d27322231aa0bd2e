/*
 * Cuts the byte stream into messages and runs the program's side of one connection. Receive sorts
 * each message by its type. Associate keeps the extension's key and a one-time key pair until
 * Associated or AssociationDenied ends the exchange and wipes the secret key. Request opens a box
 * with the key of the association it names, then checks challenge and counter, and Seal closes the
 * answer under the counter of the last accepted request.
 */
#include "browser_link/link_protocol.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace {

// Names a browser gives itself are short; longer ones are refused.
constexpr std::size_t kLongestBrowserName = 64;

// sodium_bin2hex also writes a closing zero, hence the extra byte that is dropped again: 16 bytes
// need room for 33 characters and give 32.
std::string HexOf(const unsigned char* bytes, std::size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

// A missing field and one that is not a string both read as empty, so callers need only one check.
std::string Text(const nlohmann::json& message, const char* key) {
    const auto field = message.find(key);
    return field != message.end() && field->is_string() ? field->get<std::string>() : std::string();
}

// Decodes a base64 field of exactly size bytes into out.
bool FixedBytes(const nlohmann::json& message, const char* key, unsigned char* out, std::size_t size) {
    // A missing field decodes to zero bytes and fails the size check. out is left untouched unless
    // the size is exact.
    const std::optional<std::string> bytes = FromBase64(Text(message, key));
    if (!bytes || bytes->size() != size) return false;
    std::memcpy(out, bytes->data(), size);
    return true;
}

// sodium_init may be called again once it has succeeded, so each entry point can call this for
// itself.
void EnsureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("The cryptography library cannot start.");
}

}  // namespace

std::string FrameMessage(std::string_view message) {
    // The length counts the message alone, not its own four bytes: a message of 2 bytes makes a
    // frame of 6.
    const std::uint32_t size = std::uint32_t(message.size());
    std::string frame(sizeof size, '\0');
    std::memcpy(frame.data(), &size, sizeof size);
    frame.append(message);
    return frame;
}

// One Add may bring several frames or part of one, so call this until it returns nothing. Broken
// then tells a bad stream from one that needs more bytes.
std::optional<std::string> FrameReader::Next() {
    if (broken_ || buffer_.size() < sizeof(std::uint32_t)) return std::nullopt;
    std::uint32_t size = 0;
    std::memcpy(&size, buffer_.data(), sizeof size);
    // Checked as soon as the length is known, so an oversized frame is not waited for. Without its
    // end, the start of the next frame cannot be found either.
    if (size > kLongestLinkMessage) {
        broken_ = true;
        buffer_.clear();
        return std::nullopt;
    }
    // An incomplete frame stays in the buffer, and its length is read again on the next call.
    if (buffer_.size() < sizeof size + size) return std::nullopt;
    std::string message = buffer_.substr(sizeof size, size);
    buffer_.erase(0, sizeof size + size);
    return message;
}

std::string ToBase64(const unsigned char* bytes, std::size_t size) {
    // The length libsodium gives includes a closing zero: 3 bytes give 5, of which 4 are text.
    const std::size_t length = sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL);
    std::string text(length, '\0');
    sodium_bin2base64(text.data(), length, bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(length - 1);
    return text;
}

std::optional<std::string> FromBase64(std::string_view text) {
    // Decoded bytes are fewer than the characters they came from, so the text's size is room
    // enough. No characters are set to be ignored and no end pointer is passed, so spaces, line
    // breaks or trailing characters make decoding fail. Empty text decodes to an empty string, not
    // to a failure.
    std::string bytes(text.size(), '\0');
    std::size_t size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

// Both sides must hash the keys in this order, the extension's first, or their codes differ. The
// first four digest bytes are read as a big-endian number: 00 0f 42 6a is 1000042, its remainder
// is 42, and the code is padded to 000042.
std::string AssociationCode(const unsigned char* extensionKey, const unsigned char* programKey) {
    unsigned char both[64];
    std::memcpy(both, extensionKey, 32);
    std::memcpy(both + 32, programKey, 32);
    unsigned char digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512(digest, both, sizeof both);
    const std::uint32_t value = (std::uint32_t(digest[0]) << 24) | (std::uint32_t(digest[1]) << 16) |
                                (std::uint32_t(digest[2]) << 8) | std::uint32_t(digest[3]);
    std::string code = std::to_string(value % 1000000);
    return std::string(6 - code.size(), '0') + code;
}

// The challenge is drawn once for each session, and Request accepts only boxes that carry it,
// which ties them to this connection.
LinkSession::LinkSession() {
    EnsureSodium();
    randombytes_buf(challenge_.data(), challenge_.size());
}

// Covers a connection that ends while the user has not yet answered.
LinkSession::~LinkSession() { sodium_memzero(secretKey_.data(), secretKey_.size()); }

std::string LinkSession::Hello() const {
    return nlohmann::json{{"type", "hello"}, {"challenge", ToBase64(challenge_.data(), challenge_.size())}}.dump();
}

std::string LinkSession::Error(std::string_view code, std::string_view message) {
    return nlohmann::json{{"type", "error"}, {"error", code}, {"message", message}}.dump();
}

// kind keeps its default, Answer, so the caller has only to send the error.
LinkSession::Received LinkSession::Refuse(std::string_view code, std::string_view message) {
    Received received;
    received.answer = Error(code, message);
    received.refused = true;
    return received;
}

// The size is checked before parsing, which bounds the work one message can cause. A ping is
// answered without an association and changes no state.
LinkSession::Received LinkSession::Receive(
    std::string_view message, const std::function<std::optional<Association>(std::string_view id)>& find) {
    if (message.size() > kLongestLinkMessage)
        return Refuse("too-long", "The message is longer than Corvalen takes.");
    // With exceptions turned off, bad JSON comes back as a discarded value.
    const nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return Refuse("not-json", "The message is not a JSON object.");
    const std::string type = Text(parsed, "type");
    if (type == "ping") {
        Received received;
        received.answer = nlohmann::json{{"type", "pong"}}.dump();
        return received;
    }
    if (type == "associate") return Associate(parsed);
    if (type == "request") return Request(parsed, find);
    return Refuse("unknown-type", "Corvalen does not know this kind of message.");
}

// A refused message returns before any state changes, so an earlier association still waiting for
// the user stays valid. An accepted one replaces both the extension's key and the key pair, so
// only the latest can be completed.
LinkSession::Received LinkSession::Associate(const nlohmann::json& message) {
    const std::string browser = Text(message, "browser");
    if (browser.empty() || browser.size() > kLongestBrowserName)
        return Refuse("bad-message", "The browser's name is missing or too long.");
    if (!FixedBytes(message, "publicKey", extensionKey_.data(), extensionKey_.size()))
        return Refuse("bad-message", "The public key is missing or not 32 bytes.");
    crypto_box_keypair(publicKey_.data(), secretKey_.data());
    associating_ = true;
    Received received;
    received.kind = Received::Kind::Associate;
    received.browser = browser;
    received.code = AssociationCode(extensionKey_.data(), publicKey_.data());
    received.answer =
        nlohmann::json{{"type", "associate-key"}, {"publicKey", ToBase64(publicKey_.data(), publicKey_.size())}}
            .dump();
    return received;
}

// Static, so it may run before any session exists and starts the library itself.
Association LinkSession::NewAssociation(std::string browser, std::string added) {
    EnsureSodium();
    Association made;
    unsigned char id[16];
    randombytes_buf(id, sizeof id);
    made.id = HexOf(id, sizeof id);
    randombytes_buf(made.key.data(), made.key.size());
    made.browser = std::move(browser);
    made.added = std::move(added);
    return made;
}

// Needs an Associate message that has not been answered yet; otherwise it throws.
std::string LinkSession::Associated(const Association& made) {
    if (!associating_) throw std::logic_error("No association was asked for.");
    std::string inner =
        nlohmann::json{{"id", made.id}, {"key", ToBase64(made.key.data(), made.key.size())}}.dump();
    unsigned char nonce[crypto_box_NONCEBYTES];
    randombytes_buf(nonce, sizeof nonce);
    // The box is longer than its text by the authentication tag.
    std::string sealed(inner.size() + crypto_box_MACBYTES, '\0');
    const int sealedOk =
        crypto_box_easy(reinterpret_cast<unsigned char*>(sealed.data()),
                        reinterpret_cast<const unsigned char*>(inner.data()), inner.size(), nonce,
                        extensionKey_.data(), secretKey_.data());
    // inner holds the new key in clear, so it is wiped before the result of the sealing is looked
    // at.
    sodium_memzero(inner.data(), inner.size());
    // Fails only for a public key of small order, which no honest extension sends.
    if (sealedOk != 0) return AssociationDenied();
    // The one-time key has done its work. Clearing the flag makes a second call throw instead of
    // sealing with a wiped key.
    sodium_memzero(secretKey_.data(), secretKey_.size());
    associating_ = false;
    return nlohmann::json{{"type", "associated"},
                          {"nonce", ToBase64(nonce, sizeof nonce)},
                          {"box", ToBase64(reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size())}}
        .dump();
}

std::string LinkSession::AssociationDenied() {
    sodium_memzero(secretKey_.data(), secretKey_.size());
    associating_ = false;
    return nlohmann::json{{"type", "associate-denied"}}.dump();
}

// The checks run from outside in: the association, the nonce, the box, then the challenge and
// counter inside it. Refusals on the way go out as plain errors; only the answer to an unknown
// action is sealed.
LinkSession::Received LinkSession::Request(
    const nlohmann::json& message, const std::function<std::optional<Association>(std::string_view id)>& find) {
    const std::string id = Text(message, "id");
    // An empty id never reaches find.
    const std::optional<Association> association = id.empty() ? std::nullopt : find(id);
    if (!association) return Refuse("not-associated", "This browser is not associated with Corvalen.");
    unsigned char nonce[crypto_secretbox_NONCEBYTES];
    if (!FixedBytes(message, "nonce", nonce, sizeof nonce))
        return Refuse("bad-message", "The nonce is missing or not 24 bytes.");
    const std::optional<std::string> sealed = FromBase64(Text(message, "box"));
    // This must come before the subtraction below, which would wrap around for a box shorter than
    // its tag. A missing field also ends here, as it decodes to nothing.
    if (!sealed || sealed->size() < crypto_secretbox_MACBYTES)
        return Refuse("bad-message", "The sealed request is missing.");
    std::string inner(sealed->size() - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(inner.data()),
                                   reinterpret_cast<const unsigned char*>(sealed->data()), sealed->size(), nonce,
                                   association->key.data()) != 0)
        return Refuse("bad-key", "The request was not sealed with this browser's key.");
    nlohmann::json body = nlohmann::json::parse(inner, nullptr, false);
    sodium_memzero(inner.data(), inner.size());
    if (body.is_discarded() || !body.is_object())
        return Refuse("bad-message", "The sealed request is not a JSON object.");
    const auto counter = body.find("counter");
    // The counter must grow but may skip: after 5, both 4 and 5 are refused, while 6 or 9 pass. As
    // lastCounter_ starts at 0, the first request needs at least 1.
    if (Text(body, "challenge") != ToBase64(challenge_.data(), challenge_.size()) || counter == body.end() ||
        !counter->is_number_integer() || counter->get<std::int64_t>() <= lastCounter_)
        return Refuse("replayed", "The request is old or was sent before.");
    // Moved on only after the box has opened and the checks have passed, so a refused message uses
    // up no counter. An unknown action does use up its own.
    lastCounter_ = counter->get<std::int64_t>();
    Received received;
    received.kind = Received::Kind::Request;
    received.associationId = association->id;
    received.action = Text(body, "action");
    received.body = std::move(body);
    answerCounter_ = lastCounter_;
    static const char* const kActions[] = {"status", "get-logins", "save-login"};
    for (const char* known : kActions)
        if (received.action == known) return received;
    // The caller gets a finished answer to send and nothing to carry out.
    received.kind = Received::Kind::Answer;
    received.refused = true;
    received.answer = Seal(*association, {{"error", "unknown-action"}, {"message", "Corvalen does not know this action."}});
    return received;
}

// The counter comes from the session, so a request must be answered before the next one is
// received, and with the association it came under. Strings in the answer must be valid UTF-8, or
// dump throws.
std::string LinkSession::Seal(const Association& association, nlohmann::json answer) const {
    answer["counter"] = answerCounter_;
    std::string inner = answer.dump();
    unsigned char nonce[crypto_secretbox_NONCEBYTES];
    // Each answer needs a new nonce, since the association key is used again and again. At 24
    // bytes, a random one will in practice not repeat.
    randombytes_buf(nonce, sizeof nonce);
    std::string sealed(inner.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(sealed.data()),
                          reinterpret_cast<const unsigned char*>(inner.data()), inner.size(), nonce,
                          association.key.data());
    sodium_memzero(inner.data(), inner.size());
    return nlohmann::json{{"type", "reply"},
                          {"nonce", ToBase64(nonce, sizeof nonce)},
                          {"box", ToBase64(reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size())}}
        .dump();
}
