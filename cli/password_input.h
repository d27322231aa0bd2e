// Passwords for the command line, read from standard input, a terminal or a
// file descriptor, so that they never stand in the arguments or the
// environment, where other users and the shell history see them.
#pragma once

#include <string>
#include <string_view>

// On a terminal: prompts on standard error and reads one line without
// echoing it. Otherwise: the next line of standard input. The line break,
// and a CR before it, is not part of the password. Throws StoreError when
// standard input cannot be read.
std::string ReadPasswordFromInput(std::string_view prompt = "Password: ");

// The next line of the file descriptor; what follows it is kept for the
// next call on the same descriptor (so that a script can give the master
// password and a site's password one after the other). Throws StoreError.
std::string ReadLineFrom(int fd);
