// corvalen-cli health: the password health report on a terminal or for a
// script, one finding a line, never a password.
#pragma once

#include <string>

#include "store/line_list.h"

// Prints every finding on standard output as "number<TAB>name<TAB>address<TAB>
// user name<TAB>reason", worst first, and how many on standard error; while a
// long report is made, its progress on standard error when that is a
// terminal. breachFile empty: no breach list. Returns whether there were
// findings. Throws StoreError (BreachListError).
bool PrintPasswordHealth(const LineList& siteLines, const LineList& codedPasswords, const std::string& breachFile);
