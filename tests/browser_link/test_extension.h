// The extension's side of the conversation, written for the tests with the
// same primitives: requests sealed with an association, answers opened.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>
#include <string>

#include "browser_link/link_protocol.h"

namespace {

using nlohmann::json;

// The decoded bytes of a base64 field. A missing field or text that does not decode throws, which
// fails the test.
std::string Bytes(const json& message, const char* key) {
    return FromBase64(message.at(key).get<std::string>()).value();
}

// Plays one connection at a time: the challenge and the counter belong to it, while the
// association is a copy of the caller's.
class TestExtension {
public:
    explicit TestExtension(const Association& association) : association_(association) {}

    // Must run before Request; until then the challenge is a JSON null and would be sent as such.
    void Hello(const std::string& hello) { challenge_ = json::parse(hello).at("challenge"); }

    // The challenge and the counter go inside the sealed text. A counter the caller has set stays
    // and does not advance counter_, which lets a test send an old one. A key given here replaces
    // only the one used for sealing; the id still names the association.
    std::string Request(json body, const LinkKey* key = nullptr) {
        body["challenge"] = challenge_;
        if (!body.contains("counter")) body["counter"] = ++counter_;
        const std::string inner = body.dump();
        unsigned char nonce[crypto_secretbox_NONCEBYTES];
        randombytes_buf(nonce, sizeof nonce);
        // The authentication tag needs crypto_secretbox_MACBYTES more than the text.
        std::string sealed(inner.size() + crypto_secretbox_MACBYTES, '\0');
        crypto_secretbox_easy(reinterpret_cast<unsigned char*>(sealed.data()),
                              reinterpret_cast<const unsigned char*>(inner.data()), inner.size(), nonce,
                              (key ? *key : association_.key).data());
        return json{{"type", "request"},
                    {"id", association_.id},
                    {"nonce", ToBase64(nonce, sizeof nonce)},
                    {"box", ToBase64(reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size())}}
            .dump();
    }

    json Open(const std::string& reply) const {
        const json message = json::parse(reply);
        EXPECT_EQ(message.at("type"), "reply");
        // Each message brings the nonce it was sealed with, so answers can be opened in any order.
        const std::string nonce = Bytes(message, "nonce");
        const std::string sealed = Bytes(message, "box");
        std::string inner(sealed.size() - crypto_secretbox_MACBYTES, '\0');
        EXPECT_EQ(crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(inner.data()),
                                             reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(),
                                             reinterpret_cast<const unsigned char*>(nonce.data()),
                                             association_.key.data()),
                  0);
        return json::parse(inner);
    }

private:
    Association association_;
    json challenge_;
    std::int64_t counter_ = 0;
};

}  // namespace
