// The settings file: an INI file, read and parsed once, its values looked up
// and set in what was read, and written back in one crash-safe replacement.
// Sections and keys compare without regard to letter case; setting a key
// changes its line alone and keeps every other line byte for byte.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/file_stamp.h"
#include "store/store_errors.h"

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

    // Reads the file, once; *stamp, when given, becomes the stamp of what was
    // read. A missing file reads as empty; so does one that cannot be read,
    // which ReadFailure then tells and which Save refuses to overwrite.
    explicit IniFile(std::string path, FileStamp* stamp = nullptr);
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Reading never fails: a missing section or key gives the default. A value
    // in matching quotes is read without them.
    std::string ReadText(std::string_view section, std::string_view key, const std::string& defaultValue) const;
    int ReadInt(std::string_view section, std::string_view key, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    // Every key line of a section, in file order, as key and value.
    std::vector<std::pair<std::string, std::string>> SectionKeys(std::string_view section) const;

    // Sets a key in what was read, creating the section or key as needed;
    // nothing is written until Save.
    void SetText(std::string_view section, std::string_view key, std::string_view value);
    void SetInt(std::string_view section, std::string_view key, int value);
    void SetBool(std::string_view section, std::string_view key, bool value);
    // Replaces the key lines of a section with these, in this order (the
    // section goes at the end when missing); every other line stays.
    void SetSection(std::string_view section, const std::vector<std::pair<std::string, std::string>>& keys);
    // Writes what was read with the keys set, in one crash-safe replacement of
    // the file. Throws "Unable to write to <path>" when the file cannot be
    // written or could not be read.
    void Save();

    // One key, or several keys of one section in the given order, set and
    // saved in one replacement.
    void WriteText(std::string_view section, std::string_view key, std::string_view value);
    void WriteInt(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteInts(std::string_view section, std::initializer_list<std::pair<std::string_view, int>> values);

    const std::string& Path() const { return path_; }
    // Why the file could not be read; none when it was read or is missing.
    const std::optional<StoreError>& ReadFailure() const { return readFailure_; }

    // One line of the file: its text and the line break after it (empty for
    // a last line without one). A CR before the LF belongs to the break.
    struct Line {
        std::string_view text;
        std::string_view lineBreak;
    };

private:
    std::string path_;
    std::string bytes_;
    std::vector<Line> lines_;  // views into bytes_
    std::optional<StoreError> readFailure_;
};

// The value of key in section within INI file bytes; false when absent.
bool FindProfileValue(std::string_view bytes, std::string_view section, std::string_view key, std::string& value);

// INI file bytes with key in section set to value, everything else kept.
std::string WithProfileValue(std::string_view bytes, std::string_view section, std::string_view key,
                             std::string_view value);
