#include "help_router.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "shell_open.h"

namespace {
// Both inside the program folder.
const QString kHelpFile = QStringLiteral("help/Corvalen.chm");
const QString kContentsPage = QStringLiteral("help/index.html");

HelpViewerProbe& ViewerProbe() {
    static HelpViewerProbe probe;
    return probe;
}

bool HasViewerFor(const QString& helpFile) {
    return ViewerProbe() ? ViewerProbe()(helpFile) : DesktopHasHandlerFor(helpFile);
}

// Built from the executable's folder, never the current one.
QString ProgramFolder() {
    return QCoreApplication::applicationDirPath();
}
}  // namespace

QString HelpFilePath() {
    return QDir(ProgramFolder()).filePath(kHelpFile);
}

QString HelpContentsPagePath() {
    return QDir(ProgramFolder()).filePath(kContentsPage);
}

QString HelpTarget(const QString& programFolder) {
    const QDir folder(programFolder);
    // Whether the help file is there is left to its viewer.
    const QString helpFile = folder.filePath(kHelpFile);
    if (HasViewerFor(helpFile)) return helpFile;
    const QString contentsPage = folder.filePath(kContentsPage);
    if (QFileInfo(contentsPage).isFile()) return contentsPage;
    return {};
}

void ShowHelpContents() {
    const QString target = HelpTarget(ProgramFolder());
    if (!target.isEmpty()) ShellOpen(target);
}

void SetHelpViewerProbe(HelpViewerProbe probe) {
    ViewerProbe() = std::move(probe);
}
