#include "shell_open.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
ShellOpenHandler& Interceptor() {
    static ShellOpenHandler handler;
    return handler;
}
}  // namespace

void ShellOpen(const QString& target) {
    if (Interceptor()) {
        Interceptor()(target);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromUserInput(target));
}

void SetShellOpenHandler(ShellOpenHandler handler) {
    Interceptor() = std::move(handler);
}
