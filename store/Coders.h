// Reversible, keyless text coders. The program stores each password as the
// Coded text of a TUUeCoder; the two base classes only serve as its bases.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class TDefaultCoder {
public:
    TDefaultCoder();
    virtual ~TDefaultCoder() = default;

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

// A stored password as the user typed it: the Plain text of decoding coded.
std::string DecodePassword(const std::string& coded);
