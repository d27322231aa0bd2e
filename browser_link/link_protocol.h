// What the browser extension and the program say to each other, through the
// native messaging host, and how it is kept private between them.
//
// Every message is a JSON object, framed as the browsers' native messaging
// frames it: a 32-bit length in the machine's byte order, then the bytes.
// On each connection the program first sends {"type":"hello","challenge"}.
// An extension without an association asks for one with
// {"type":"associate","browser","publicKey"}: the program answers with its own
// one-time public key, both sides show the same short code made from the two
// keys, and once the user allows it, the program sends the new association
// (an id and a random 32-byte key) sealed to the extension's key
// (crypto_box). Every later request is {"type":"request","id","nonce","box"}:
// the request sealed with the association key (crypto_secretbox), carrying
// this connection's challenge and a counter that grows with every request,
// so that a request replayed, on this connection or another, is refused.
// Answers come back sealed the same way, with the request's counter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// The longest message either side takes; a longer frame ends the connection.
constexpr std::size_t kLongestLinkMessage = 64 * 1024;

// A message framed for the other side.
std::string FrameMessage(std::string_view message);

// Cuts a byte stream into messages.
class FrameReader {
public:
    void Add(std::string_view bytes) { buffer_.append(bytes); }
    // The next whole message, if one has come. A frame announcing more than
    // kLongestLinkMessage bytes makes the reader broken for good.
    std::optional<std::string> Next();
    bool Broken() const { return broken_; }

private:
    std::string buffer_;
    bool broken_ = false;
};

using LinkKey = std::array<unsigned char, 32>;

// A browser extension the user allowed to ask.
struct Association {
    std::string id;       // 32 hex digits
    std::string browser;  // the name the extension gave
    std::string added;    // the date it was allowed
    LinkKey key{};
};

// The six-digit code both sides show while associating, from the two public keys.
std::string AssociationCode(const unsigned char* extensionKey, const unsigned char* programKey);

std::string ToBase64(const unsigned char* bytes, std::size_t size);
std::optional<std::string> FromBase64(std::string_view text);

// One connection's side of the conversation, in the program.
class LinkSession {
public:
    LinkSession();
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // The first message of the connection.
    std::string Hello() const;

    struct Received {
        enum class Kind {
            Answer,     // send answer, nothing else to do (an error among them)
            Associate,  // ask the user; answer is sent now, Associated or Denied later
            Request,    // an authenticated request: action and body
        };
        Kind kind = Kind::Answer;
        std::string answer;
        bool refused = false;  // the message was refused (answer is the error)
        // Associate: the browser's name and the code to show.
        std::string browser, code;
        // Request
        std::string associationId, action;
        nlohmann::json body;
    };
    // Reads one message from the extension. find looks up an association by id.
    Received Receive(std::string_view message,
                     const std::function<std::optional<Association>(std::string_view id)>& find);

    // The user's answer to the last association asked for: the message that
    // hands the new association to the extension, or the refusal.
    std::string Associated(const Association& made);
    std::string AssociationDenied();
    // A new association with a random id and key.
    static Association NewAssociation(std::string browser, std::string added);

    // The answer to the last request, sealed with its association; answer
    // must be an object, "counter" is added.
    std::string Seal(const Association& association, nlohmann::json answer) const;

    // An error before any association is known: {"type":"error",...}.
    static std::string Error(std::string_view code, std::string_view message);

private:
    Received Refuse(std::string_view code, std::string_view message);
    Received Associate(const nlohmann::json& message);
    Received Request(const nlohmann::json& message,
                     const std::function<std::optional<Association>(std::string_view id)>& find);

    std::array<unsigned char, 24> challenge_{};
    std::int64_t lastCounter_ = 0;
    std::int64_t answerCounter_ = 0;
    // The association being asked for: the extension's public key and our one-time key pair.
    bool associating_ = false;
    std::array<unsigned char, 32> extensionKey_{}, publicKey_{}, secretKey_{};
};
