#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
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

std::optional<bool> DesktopAnswerFor(const QString& filePath) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(filePath, QMimeDatabase::MatchExtension);
    // An unknown type would only find the catch-all handler for any bytes.
    if (!type.isValid() || type.isDefault()) return false;
    const QString registry = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (registry.isEmpty()) return std::nullopt;
    QProcess query;
    query.start(registry, {QStringLiteral("query"), QStringLiteral("default"), type.name()});
    if (!query.waitForStarted(2000)) return std::nullopt;
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

bool DesktopHasHandlerFor(const QString& filePath) {
    return DesktopAnswerFor(filePath).value_or(false);
}

bool DesktopHasOpener() {
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
}
