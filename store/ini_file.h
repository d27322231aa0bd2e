// The settings file: an INI file read and written one key at a time.
// Sections and keys compare without regard to letter case; a write changes
// its key's line alone and keeps every other line byte for byte.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// A stored integer text: "0x"/"0X" + hex digits, or optional blanks, an
// optional sign and decimal digits or hex digits after "$", "x", "X", "0x",
// "0X"; nothing after the digits; must fit 32 bits signed. Anything else
// gives defaultValue.
int ParseProfileInt(std::string_view text, int defaultValue);

class IniFile {
public:
    // A stored text is read back with at most this many characters: UTF-8
    // characters in a UTF-8 text, single bytes in a Windows-1252 one.
    static constexpr std::size_t kMaxValueLength = 2047;

    explicit IniFile(std::string path);

    // Reading never fails: a missing file, section or key gives the default.
    std::string ReadText(std::string_view section, std::string_view key, const std::string& defaultValue) const;
    int ReadInt(std::string_view section, std::string_view key, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Writing creates the file, section or key as needed. Throws
    // "Unable to write to <path>" when the file cannot be written.
    void WriteText(std::string_view section, std::string_view key, std::string_view value);
    void WriteInt(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Several keys of one section in one replacement of the file, in the
    // given order: the same bytes as writing them one by one, but they
    // change together and the file is flushed to disk once.
    void WriteInts(std::string_view section, std::initializer_list<std::pair<std::string_view, int>> values);

    const std::string& Path() const { return path_; }

private:
    // The stored value of key in section, if the file holds one.
    std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;

    std::string path_;
};

// The value of key in section within INI file bytes; false when absent.
bool FindProfileValue(std::string_view bytes, std::string_view section, std::string_view key, std::string& value);

// INI file bytes with key in section set to value, everything else kept.
std::string WithProfileValue(std::string_view bytes, std::string_view section, std::string_view key,
                             std::string_view value);
