// The password of a new site, read from standard input so that it never
// stands in the arguments, where other users and the shell history see it.
#pragma once

#include <string>

// On a terminal: prompts "Password: " on standard error and reads one line
// without echoing it. Otherwise: the first line of standard input. The line
// break, and a CR before it, is not part of the password. Throws StoreError
// when standard input cannot be read.
std::string ReadPasswordFromInput();
