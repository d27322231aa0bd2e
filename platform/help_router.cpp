#include "platform/help_router.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QDir>
#include <QFileInfo>

#include "platform/shell_open.h"

namespace {
// Both inside the program folder.
const QString kHelpFile = QStringLiteral("help/Corvalen.chm");
const QString kContentsPage = QStringLiteral("help/index.html");

HelpViewerProbe& ViewerProbe() {
    static HelpViewerProbe probe;
    return probe;
}

bool HasViewerFor(const QString& helpFile) {
    if (ViewerProbe()) return ViewerProbe()(helpFile);
    if (const std::optional<bool> answer = DesktopAnswerFor(helpFile)) return *answer;
    // A desktop whose registry cannot be asked may still open files: its
    // opener finds a browser for a web page. Whether anything shows the
    // compiled help file cannot be known, so the pages go to the browser.
    return helpFile.endsWith(QStringLiteral(".html")) && DesktopHasOpener();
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
    if (QFileInfo(contentsPage).isFile() && HasViewerFor(contentsPage)) return contentsPage;
    return {};
}

QString HelpUnreachableText(const QString& programFolder) {
    const QDir folder(programFolder);
    const QString helpFolder = QDir::toNativeSeparators(folder.filePath(QStringLiteral("help")));
    if (QFileInfo(folder.filePath(kContentsPage)).isFile()) {
        return QStringLiteral("No program on this computer can show the help. The help pages are in the folder\n\n%1"
                              "\n\nOpen index.html there in a web browser.")
            .arg(helpFolder);
    }
    return QStringLiteral("The help pages were not found. They belong in the folder\n\n%1").arg(helpFolder);
}

void ShowHelpContents() {
    const QString target = HelpTarget(ProgramFolder());
    if (!target.isEmpty()) {
        ShellOpen(target);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Help"), HelpUnreachableText(ProgramFolder()),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void SetHelpViewerProbe(HelpViewerProbe probe) {
    ViewerProbe() = std::move(probe);
}
