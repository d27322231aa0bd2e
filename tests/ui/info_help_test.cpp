#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "info_test_support.h"
#include "platform/help_router.h"
#include "platform/shell_open.h"

namespace {

// The folder of the built program (not this test's), from the build.
const QString kProgramFolder = QStringLiteral(CORVALEN_PROGRAM_DIR);

TEST(HelpFile, BuiltBesideTheProgramWithItsHtmlContents) {
    const QString helpFile = QDir(kProgramFolder).filePath(QStringLiteral("help/Corvalen.chm"));
    QFile chm(helpFile);
    ASSERT_TRUE(chm.open(QIODevice::ReadOnly)) << helpFile.toStdString();
    EXPECT_EQ(chm.read(4), QByteArray("ITSF")) << "not a compiled help file";
    chm.seek(0);
    const QByteArray compiled = chm.readAll();

    for (const char* page : {"index.html", "main_window.html", "sites.html", "search.html", "compact_panel.html",
                             "tray.html", "settings.html", "data.html"}) {
        SCOPED_TRACE(page);
        const QString path = QDir(kProgramFolder).filePath(QStringLiteral("help/") + QString::fromLatin1(page));
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_TRUE(compiled.contains(QByteArray("/") + page)) << "page missing from the compiled file";
    }
}

TEST(HelpFile, TargetFollowsWhetherTheDesktopCanShowIt) {
    QTemporaryDir withoutHelp;
    struct Case {
        const char* name;
        QString programFolder;
        bool hasViewer, hasBrowser;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"viewer present", kProgramFolder, true, true, QDir(kProgramFolder).filePath(QStringLiteral("help/Corvalen.chm"))},
        {"no viewer: HTML contents", kProgramFolder, false, true,
         QDir(kProgramFolder).filePath(QStringLiteral("help/index.html"))},
        {"no viewer, nothing opens HTML", kProgramFolder, false, false, QString()},
        {"no viewer, no pages", withoutHelp.path(), false, true, QString()},
        {"viewer present, file not looked for", withoutHelp.path(), true, false,
         QDir(withoutHelp.path()).filePath(QStringLiteral("help/Corvalen.chm"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerProbe probe(c.hasViewer, c.hasBrowser);
        EXPECT_EQ(HelpTarget(c.programFolder), c.expected);
        ASSERT_FALSE(probe.Asked().isEmpty());
        EXPECT_EQ(probe.Asked().front(), QDir(c.programFolder).filePath(QStringLiteral("help/Corvalen.chm")));
    }
}

TEST(HelpCommand, WithNothingToOpenTheHelpSaysWhereThePagesAre) {
    // This test's own folder has no help pages beside it.
    ASSERT_FALSE(QFileInfo::exists(HelpContentsPagePath()));
    ElsewhereCurrentFolder elsewhere;
    ViewerProbe probe(false, true);
    ShellOpenRecorder shell;
    MessageBoxAnswerer boxes;
    ShowHelpContents();
    EXPECT_TRUE(shell.Targets().isEmpty());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().caption, "Help");
    EXPECT_EQ(boxes.Last().icon, QMessageBox::Information);
    const QString helpFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/help");
    EXPECT_EQ(boxes.Last().text, "The help pages were not found. They belong in the folder\n\n" + helpFolder);
    // With the pages there but nothing to show them, the message names their folder.
    const QString builtHelp = QDir::toNativeSeparators(kProgramFolder + "/help");
    EXPECT_EQ(HelpUnreachableText(kProgramFolder),
              "No program on this computer can show the help. The help pages are in the folder\n\n" + builtHelp +
                  "\n\nOpen index.html there in a web browser.");
}

TEST(DesktopHandler, UnknownFileTypeHasNoHandler) {
    QTemporaryDir folder;
    EXPECT_FALSE(DesktopHasHandlerFor(QDir(folder.path()).filePath(QStringLiteral("notes.corvalen-unknown"))));
}

}  // namespace
