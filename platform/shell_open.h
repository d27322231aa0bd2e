// Hands a text (a web address, a mail target, a file) to the desktop's default
// handler. The text never passes through a command line; the answer is not examined.
#pragma once

#include <QString>
#include <functional>
#include <optional>

void ShellOpen(const QString& target);

// Tests put an interceptor in place to see what would have been opened; an
// empty function restores the desktop's handler.
using ShellOpenHandler = std::function<void(const QString& target)>;
void SetShellOpenHandler(ShellOpenHandler handler);

// Whether the desktop names a default program for files of this file's type.
// Asks the desktop's own registry (xdg-mime) without a shell; false when it
// cannot tell.
bool DesktopHasHandlerFor(const QString& filePath);

// The same question, telling apart "cannot tell": nullopt when the desktop's
// registry cannot be asked at all (no xdg-mime).
std::optional<bool> DesktopAnswerFor(const QString& filePath);

// Whether the desktop's generic opener (xdg-open) is there, which hands a
// file to whatever program it finds for it.
bool DesktopHasOpener();
