/*
 * Checks the help files built beside the program, the choice of what to open for them, and the
 * messages shown when nothing can be opened. That choice is tested at two levels: ViewerProbe
 * supplies the desktop's answers directly, and small scripts standing in for the desktop's tools
 * let the real lookup run. The script test changes PATH, which the whole process shares, so it
 * puts the old value back after each case.
 */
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
    // The signature check has moved the position four bytes on, and readAll reads only from there.
    chm.seek(0);
    const QByteArray compiled = chm.readAll();

    for (const char* page : {"index.html", "main_window.html", "sites.html", "search.html", "compact_panel.html",
                             "tray.html", "settings.html", "data.html", "transfer.html", "command_line.html"}) {
        SCOPED_TRACE(page);
        const QString path = QDir(kProgramFolder).filePath(QStringLiteral("help/") + QString::fromLatin1(page));
        EXPECT_TRUE(QFileInfo(path).isFile());
        // Looks for the page's name in the raw bytes of the file. The slash keeps a longer name
        // from passing for a shorter one: "/data.html" is not found in "metadata.html".
        EXPECT_TRUE(compiled.contains(QByteArray("/") + page)) << "page missing from the compiled file";
    }
}

TEST(HelpFile, TargetFollowsWhetherTheDesktopCanShowIt) {
    // Stays empty, so it plays a program folder that has neither the compiled file nor the pages.
    QTemporaryDir withoutHelp;
    struct Case {
        const char* name;
        QString programFolder;
        bool hasViewer, hasBrowser;
        QString expected;
    };
    // A viewer settles the matter without a look at the disk, as the last case shows with an empty
    // folder. Without one, the pages need both a handler for HTML and an index.html that exists;
    // otherwise the target is empty.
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
        // Made anew for each case, so Asked() lists this case's questions only.
        ViewerProbe probe(c.hasViewer, c.hasBrowser);
        EXPECT_EQ(HelpTarget(c.programFolder), c.expected);
        ASSERT_FALSE(probe.Asked().isEmpty());
        // In every case the first question is about the compiled file, even where the folder does
        // not hold it.
        EXPECT_EQ(probe.Asked().front(), QDir(c.programFolder).filePath(QStringLiteral("help/Corvalen.chm")));
    }
}

// Writes an executable shell script.
void WriteScript(const QString& path, const QByteArray& body) {
    QFile script(path);
    // In a helper a failed assertion leaves only the helper; the calling test carries on with the
    // failure recorded.
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + body + "\n");
    // Closing writes out the buffered text before anything runs the script.
    script.close();
    // Without the execute permission a search along PATH would pass the script over.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(HelpFile, TheDesktopsOwnToolsDecideWhatOpens) {
    // The desktop's registry (xdg-mime) and opener (xdg-open) as a desktop
    // may have them, or not: the only programs on the search path.
    struct Case {
        const char* name;
        const char* registry;  // the script's body; null: no xdg-mime
        bool opener;
        QString expected;
    };
    const QString chm = QDir(kProgramFolder).filePath(QStringLiteral("help/Corvalen.chm"));
    const QString html = QDir(kProgramFolder).filePath(QStringLiteral("help/index.html"));
    // The third argument is the type asked for in "xdg-mime query default". A script that tests it
    // prints a handler for that one type and nothing for others. A missing registry differs from
    // one that knows nothing: with an opener present, the first still gives the HTML pages and the
    // second gives no target.
    const Case cases[] = {
        {"an opener but no registry: the pages in the browser", nullptr, true, html},
        {"neither", nullptr, false, QString()},
        {"a viewer for the help file", "[ \"$3\" = application/vnd.ms-htmlhelp ] && echo viewer.desktop", true, chm},
        {"a browser only", "[ \"$3\" = text/html ] && echo browser.desktop", true, html},
        {"the registry knows nothing", "exit 4", true, QString()},
    };
    const QByteArray searchPath = qgetenv("PATH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir bin;
        if (c.registry) WriteScript(bin.filePath(QStringLiteral("xdg-mime")), c.registry);
        if (c.opener) WriteScript(bin.filePath(QStringLiteral("xdg-open")), "exit 0");
        // Hides the real desktop tools of the computer. The scripts still run, because their shell
        // is named by its full path and they use only commands built into it.
        qputenv("PATH", QFile::encodeName(bin.path()));
        EXPECT_EQ(HelpTarget(kProgramFolder), c.expected);
        // Reached even when the comparison fails, because EXPECT_EQ does not leave the test.
        qputenv("PATH", searchPath);
    }
}

TEST(HelpCommand, WithNothingToOpenTheHelpSaysWhereThePagesAre) {
    // This test's own folder has no help pages beside it.
    ASSERT_FALSE(QFileInfo::exists(HelpContentsPagePath()));
    ElsewhereCurrentFolder elsewhere;
    // No viewer, but a browser is there, so the missing pages are the only reason left for the
    // help not to open.
    ViewerProbe probe(false, true);
    ShellOpenRecorder shell;
    MessageBoxAnswerer boxes;
    ShowHelpContents();
    EXPECT_TRUE(shell.Targets().isEmpty());
    // Last() is read below, so the test stops here if no box was shown.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().caption, "Help");
    EXPECT_EQ(boxes.Last().icon, QMessageBox::Information);
    const QString helpFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/help");
    EXPECT_EQ(boxes.Last().text, "The help pages were not found. They belong in the folder\n\n" + helpFolder);
    // With the pages there but nothing to show them, the message names their folder.
    const QString builtHelp = QDir::toNativeSeparators(kProgramFolder + "/help");
    // Asked directly with the built program's folder, where the pages do exist, which brings out
    // the other message.
    EXPECT_EQ(HelpUnreachableText(kProgramFolder),
              "No program on this computer can show the help. The help pages are in the folder\n\n" + builtHelp +
                  "\n\nOpen index.html there in a web browser.");
}

TEST(DesktopHandler, UnknownFileTypeHasNoHandler) {
    QTemporaryDir folder;
    // The file is never created; only its made-up extension is there to judge by.
    EXPECT_FALSE(DesktopHasHandlerFor(QDir(folder.path()).filePath(QStringLiteral("notes.corvalen-unknown"))));
}

}  // namespace
