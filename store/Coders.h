// Reversible, keyless text coders. The program stores each password as the
// Coded text of a TUUeCoder; the two base classes only serve as its bases.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TDefaultCoder {
public:
    TDefaultCoder();
    // Plain and Coded (which gives the plain text back) are wiped.
    virtual ~TDefaultCoder();
    TDefaultCoder(const TDefaultCoder&) = default;
    TDefaultCoder& operator=(const TDefaultCoder&) = default;

    std::string Plain;
    std::string Coded;
    std::string Alphabet;
    std::array<std::uint8_t, 256> ReverseTable{};
    char PadChar = '\0';

    void SetAlphabet(const std::string& alphabet);

    virtual char EncodeChar(std::uint8_t value);
    virtual std::uint8_t DecodeChar(char c);
    virtual std::string EncodeText(const std::string& plain);
    virtual std::string DecodeText(const std::string& coded);

    void Encode(const std::string& plain);
    void Decode(const std::string& coded);
};

class TBase64Coder : public TDefaultCoder {
public:
    TBase64Coder();
    std::string EncodeText(const std::string& plain) override;
    std::string DecodeText(const std::string& coded) override;
};

class TUUeCoder : public TBase64Coder {
public:
    TUUeCoder();
};

// Reads many stored passwords with the tables of one TUUeCoder, made once:
// each gives the Plain text that a TUUeCoder's Decode would give, without a
// coder or a copy of its own.
class TPasswordReader {
public:
    TPasswordReader() = default;
    // The last plain text is wiped.
    ~TPasswordReader();
    TPasswordReader(const TPasswordReader&) = delete;
    TPasswordReader& operator=(const TPasswordReader&) = delete;

    // The plain text of coded, good until the next call.
    std::string_view Plain(std::string_view coded);

private:
    std::string plain_;
};

// A stored password as the user typed it: the Plain text of decoding coded.
std::string DecodePassword(std::string_view coded);
