// Every site as a CSV file that other password keepers import.
#pragma once

#include <string>

#include "store/line_list.h"

// The sites in KeePassXC's own export layout, "Group","Title","Username",
// "Password","URL","Notes", which KeePassXC's CSV import and Bitwarden's
// "KeePassX (csv)" import both read by these names. The notes carry what
// the layout has no column for: "E-mail: ...", "Newsletter: yes" or "no",
// "Added: ..." and "Changed: ...", one a line. Texts are UTF-8 (fields
// written on Windows are converted) and the passwords are in the clear;
// WritePrivateFile (safe_write.h) writes them where only the owner reads them.
std::string SitesAsCsv(const LineList& siteLines, const LineList& codedPasswords);
