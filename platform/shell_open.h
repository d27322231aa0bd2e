// Hands a text (a web address, a mail target, a file) to the desktop's default
// handler. The text never passes through a command line; the answer is not examined.
#pragma once

#include <QString>
#include <functional>

void ShellOpen(const QString& target);

// Tests put an interceptor in place to see what would have been opened; an
// empty function restores the desktop's handler.
using ShellOpenHandler = std::function<void(const QString& target)>;
void SetShellOpenHandler(ShellOpenHandler handler);

// Whether the desktop names a default program for files of this file's type.
// Asks the desktop's own registry (xdg-mime) without a shell; false when it
// cannot tell.
bool DesktopHasHandlerFor(const QString& filePath);
