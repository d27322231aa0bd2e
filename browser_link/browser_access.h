// Which browser extensions may ask the program, and which sites the user
// allowed them always: kept in browsers.cvl beside the data files, readable
// by its owner only. Every call reads the file anew, so the program and
// corvalen-cli see each other's changes; a change writes it in one
// crash-safe replacement. A file that cannot be read reads as empty (no
// browser may ask), and a change to it throws StoreError.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser_link/link_protocol.h"

class BrowserAccess {
public:
    explicit BrowserAccess(std::string dataFolder);

    std::string Path() const;
    std::vector<Association> Associations() const;
    std::optional<Association> Find(std::string_view id) const;
    void Add(const Association& association);
    // False when no association has this id.
    bool Remove(std::string_view id);

    // Sites (by record number) whose accounts go to their pages without asking.
    bool AlwaysAllowed(std::string_view siteNumber) const;
    void AllowAlways(std::string_view siteNumber);

private:
    struct Contents {
        std::vector<Association> associations;
        std::vector<std::string> alwaysAllowed;
    };
    Contents Read(bool forChange) const;
    void Write(const Contents& contents) const;

    std::string dataFolder_;
};
