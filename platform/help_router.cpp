#include "help_router.h"

#include <QCoreApplication>
#include <QDir>

#include "shell_open.h"

QString HelpFilePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/Corvalen.chm"));
}

void ShowHelpContents() {
    ShellOpen(HelpFilePath());
}
