/*
 * Keeps the list of paired browsers and always-allowed sites as text in browsers.cvl. Queries
 * parse that text through Read(false); changes take Read(true), edit the Contents they get and
 * pass it whole to Write. No parsed list outlives a call, so the folder name is the object's only
 * state. Write rebuilds the file from Contents alone, so an entry Read skipped is gone after the
 * next change.
 */
#include "browser_link/browser_access.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "store/ini_file.h"
#include "store/safe_write.h"

namespace {

constexpr std::string_view kAssociations = "associations";
constexpr std::string_view kAlways = "always";

// "<key in hex>|<added>|<browser>"
std::optional<Association> ReadAssociation(const std::string& id, const std::string& value) {
    const std::size_t first = value.find('|');
    // A missing first bar leaves second at npos as well, so the one test below catches either bar
    // missing. The first must stand at index 64, right after two hex digits for each of 32 key
    // bytes.
    const std::size_t second = first == std::string::npos ? first : value.find('|', first + 1);
    if (second == std::string::npos || first != 64 || id.size() != 32) return std::nullopt;
    Association association;
    association.id = id;
    std::size_t size = 0;
    // Decoding ends at a character that is not a hex digit, so the size comparison refuses a key
    // that filled only part of the array.
    if (sodium_hex2bin(association.key.data(), association.key.size(), value.data(), first, nullptr, &size,
                       nullptr) != 0 ||
        size != association.key.size())
        return std::nullopt;
    association.added = value.substr(first + 1, second - first - 1);
    // Everything after the second bar belongs to the browser, further bars included:
    // "...|05.03.2007|My|Browser" gives "My|Browser".
    association.browser = value.substr(second + 1);
    return association;
}

std::string KeyHex(const LinkKey& key) {
    // 64 digits and the terminating zero that sodium_bin2hex adds.
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, key.data(), key.size());
    return hex;
}

// A browser's name as one line of the file.
std::string OneLine(std::string_view text) {
    std::string line(text);
    // A line break left in the value would end the entry, and the rest would be read as a line of
    // its own.
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

}  // namespace

BrowserAccess::BrowserAccess(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}

std::string BrowserAccess::Path() const { return dataFolder_ + "/browsers.cvl"; }

BrowserAccess::Contents BrowserAccess::Read(bool forChange) const {
    Contents contents;
    const IniFile file(Path());
    // Throwing before a change keeps Write from replacing an unreadable file with an empty one.
    if (file.ReadFailure()) {
        if (forChange) throw *file.ReadFailure();
        return contents;
    }
    for (const auto& [id, value] : file.SectionKeys(kAssociations))
        if (std::optional<Association> association = ReadAssociation(id, value))
            contents.associations.push_back(std::move(*association));
    for (const auto& [number, value] : file.SectionKeys(kAlways))
        if (value == "1") contents.alwaysAllowed.push_back(number);
    return contents;
}

void BrowserAccess::Write(const Contents& contents) const {
    std::string bytes = "[associations]\r\n";
    for (const Association& association : contents.associations)
        bytes += association.id + "=" + KeyHex(association.key) + "|" + OneLine(association.added) + "|" +
                 OneLine(association.browser) + "\r\n";
    bytes += "[always]\r\n";
    for (const std::string& number : contents.alwaysAllowed) bytes += number + "=1\r\n";
    WritePrivateFile(Path(), bytes);
    // The text held every key in hex, so it is wiped before its memory is released.
    sodium_memzero(bytes.data(), bytes.size());
}

std::vector<Association> BrowserAccess::Associations() const { return Read(false).associations; }

std::optional<Association> BrowserAccess::Find(std::string_view id) const {
    // The list was parsed for this call alone, so the match can be moved out of it.
    for (Association& association : Read(false).associations)
        if (association.id == id) return std::move(association);
    return std::nullopt;
}

void BrowserAccess::Add(const Association& association) {
    Contents contents = Read(true);
    contents.associations.push_back(association);
    Write(contents);
}

bool BrowserAccess::Remove(std::string_view id) {
    Contents contents = Read(true);
    const auto removed = std::remove_if(contents.associations.begin(), contents.associations.end(),
                                        [id](const Association& association) { return association.id == id; });
    // Without a match nothing is written and the file stays as it was.
    if (removed == contents.associations.end()) return false;
    contents.associations.erase(removed, contents.associations.end());
    Write(contents);
    return true;
}

bool BrowserAccess::AlwaysAllowed(std::string_view siteNumber) const {
    const Contents contents = Read(false);
    return std::find(contents.alwaysAllowed.begin(), contents.alwaysAllowed.end(), siteNumber) !=
           contents.alwaysAllowed.end();
}

void BrowserAccess::AllowAlways(std::string_view siteNumber) {
    Contents contents = Read(true);
    // A number already listed returns before the write, so allowing a site twice adds no second
    // line.
    if (std::find(contents.alwaysAllowed.begin(), contents.alwaysAllowed.end(), siteNumber) !=
        contents.alwaysAllowed.end())
        return;
    contents.alwaysAllowed.emplace_back(siteNumber);
    Write(contents);
}
