// The platform layer: text conversion, the error report's text, the clipboard
// and shell opens.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/error_report.h"
#include "platform/shell_open.h"
#include "platform/text_codec.h"
#include "platform/window_platform.h"
#include "window_test_support.h"

// Valid UTF-8 is shown as such, and bytes that cannot be UTF-8 are read as Windows-1252. So
// caf\xC3\xA9 and caf\xE9 both show as café, the second because a lone \xE9 at the end starts a
// sequence that never finishes.
TEST(TextCodec, ShowsUtf8AndFallsBackToWindows1252) {
    struct Case {
        std::string bytes;
        QString shown;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"caf\xC3\xA9", QString::fromUtf8("caf\xC3\xA9")},
        {"caf\xE9", QString::fromUtf8("caf\xC3\xA9")},              // é written on Windows
        {"\x80 5", QString::fromUtf8("\xE2\x82\xAC 5")},            // euro sign
        {"\x93quoted\x94", QString::fromUtf8("\xE2\x80\x9Cquoted\xE2\x80\x9D")},
        {"\x81", QString(QChar(0x81))},                              // undefined code stays a control
        {"\xC3", QString(QChar(0xC3))},                              // cut UTF-8 sequence
    };
    for (const auto& c : cases) EXPECT_EQ(StoreText(c.bytes), c.shown) << c.bytes;
}

TEST(TextCodec, TypedTextIsStoredAsUtf8) {
    // The last letter is written \x65 because a hex escape swallows all hex digits after it: \x9Fe
    // would be read as one number too large for a char.
    EXPECT_EQ(ToStoreText(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F\x65")), "Gr\xC3\xBC\xC3\x9F\x65");
    // The euro sign has a Windows-1252 code and the second character has none; both must survive
    // the round trip.
    EXPECT_EQ(StoreText(ToStoreText(QString::fromUtf8("\xE2\x82\xAC \xE6\x97\xA5"))),
              QString::fromUtf8("\xE2\x82\xAC \xE6\x97\xA5"));
}

// An empty result means that there is no separate Windows form to offer, either because the bytes
// would equal the UTF-8 ones or because a character has no Windows-1252 code. It does not stand
// for empty text.
TEST(TextCodec, TypedTextInTheFormWindowsWroteIt) {
    const std::pair<QString, std::string> cases[] = {
        {QString::fromUtf8("Caf\xC3\xA9"), "Caf\xE9"},
        {QString::fromUtf8("\xE2\x82\xAC 5 \xE2\x80\x9Cq\xE2\x80\x9D"), "\x80 5 \x93q\x94"},
        {QString::fromUtf8("\xC5\xBD\xC3\xBF"), "\x8E\xFF"},  // Z caron, y diaeresis
        {"plain", ""},                                           // ASCII: the same bytes as UTF-8
        {"", ""},
        {QString::fromUtf8("caf\xC3\xA9 \xE6\x97\xA5"), ""},     // a character Windows-1252 lacks
        {QString(QChar(0x81)), "\x81"},                          // an undefined code, read back as this control
    };
    for (const auto& [typed, bytes] : cases) {
        EXPECT_EQ(ToWindowsText(typed), bytes) << typed.toStdString();
        // The way back is checked for non-empty results alone: "plain" gives "", which would read
        // back as "" and not as "plain".
        if (!bytes.empty()) {
            EXPECT_EQ(StoreText(bytes), typed) << "shows as typed";
        }
    }
}

TEST(WindowPlatform, AsksForX11InAWaylandSessionThatOffersItAndKnowsWhenThereIsNoDisplay) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
        std::string platform;
        // True unless a row says otherwise; the rows that set false have neither a usable display
        // nor a platform chosen by variable or argument.
        bool windowSystem = true;
    };
    const std::map<std::string, std::string> both = {
        {"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}};
    // The first argument is the program's own name and is not searched for options, which is why
    // the last row, a program called -platform, still expects xcb.
    const std::vector<std::string> plain = {"Corvalen"};
    // An empty platform means that nothing is to be forced, as when the user has already chosen or
    // the session is plain X11. With both displays on offer xcb is expected, and wayland when
    // there is no X display.
    const std::vector<Case> cases = {
        {"Wayland session with an X display", both, plain, "xcb"},
        {"Wayland display without the session type", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, plain, "xcb"},
        {"Wayland session, no X display", {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}}, plain,
         "wayland"},
        {"X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, plain, ""},
        {"X display only", {{"DISPLAY", ":0"}}, plain, ""},
        {"no display at all", {}, plain, "", false},
        {"no display, a platform chosen", {{"QT_QPA_PLATFORM", "offscreen"}}, plain, ""},
        {"no display, a platform argument", {}, {"Corvalen", "-platform", "offscreen"}, ""},
        {"no display, empty names", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, plain, "", false},
        {"user chose Wayland", [&] { auto e = both; e["QT_QPA_PLATFORM"] = "wayland"; return e; }(), plain, ""},
        {"user chose X11", [&] { auto e = both; e["QT_QPA_PLATFORM"] = "xcb"; return e; }(), plain, ""},
        {"empty choice is no choice", [&] { auto e = both; e["QT_QPA_PLATFORM"] = ""; return e; }(), plain, "xcb"},
        {"-platform argument", both, {"Corvalen", "-platform", "wayland"}, ""},
        {"--platform argument", both, {"Corvalen", "--platform", "offscreen"}, ""},
        {"program named like an option", both, {"-platform"}, "xcb"},
    };
    for (const Case& c : cases) {
        // A missing name reads as an empty string, so the functions under test cannot tell an
        // unset variable from an empty one.
        const auto environment = [&](const char* name) {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? std::string() : found->second;
        };
        EXPECT_EQ(ChooseWindowPlatform(environment, c.arguments), c.platform) << c.name;
        EXPECT_EQ(HasWindowSystem(environment, c.arguments), c.windowSystem) << c.name;
    }
}

// The last character is compared with '.' by its code: 'r' and '?' lie above it and get a full
// stop, ')' lies below and '.' is equal, so neither does. Empty text has no last character and
// stays empty.
TEST(ErrorReport, AppendsAFullStopAfterCharactersAboveIt) {
    EXPECT_EQ(ErrorReportText("Stream write error"), "Stream write error.");
    EXPECT_EQ(ErrorReportText("List index out of bounds (3)"), "List index out of bounds (3)");  // ')' < '.'
    EXPECT_EQ(ErrorReportText("Done."), "Done.");
    EXPECT_EQ(ErrorReportText("Why?"), "Why?.");  // '?' > '.'
    EXPECT_EQ(ErrorReportText(""), "");
}

TEST(ErrorReport, GuardedShowsTheFailureAndGoesOn) {
    // Must exist before the failure is raised: the box runs its own event loop inside Guarded, and
    // the answerer's timer, firing there, is what closes it.
    MessageBoxAnswerer answerer;
    EXPECT_NO_THROW(Guarded([] { throw std::runtime_error("Cannot open file \"x\". No such file or directory"); }));
    // Stops the test here if no box came up, since the checks below read the last one seen.
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().caption, "Corvalen");
    EXPECT_EQ(answerer.Last().icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.Last().buttons, QMessageBox::Ok);
    EXPECT_EQ(answerer.Last().text, "Cannot open file \"x\". No such file or directory.");
}

// An object whose event handler fails, as a command outside any guard would.
class FailingReceiver : public QObject {
protected:
    bool event(QEvent* event) override {
        // QEvent::User is the first event type Qt leaves to applications, so Qt's own events do
        // not set off the failure and go on to QObject.
        if (event->type() == QEvent::User) throw std::runtime_error("Stream write error");
        return QObject::event(event);
    }
};

TEST(ErrorReport, AnExceptionEscapingAnEventHandlerIsReportedAndTheProgramGoesOn) {
    MessageBoxAnswerer answerer;
    FailingReceiver receiver;
    // postEvent takes ownership of the event, which therefore has to be on the heap. Nothing is
    // delivered until Settle runs the loop.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    // An exception that the application object let through would come out of processEvents and so
    // out of Settle.
    EXPECT_NO_THROW(Settle(50));
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().caption, "Corvalen");
    EXPECT_EQ(answerer.Last().icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.Last().text, "Stream write error.");
    EXPECT_TRUE(later) << "events after the failing one are still delivered";
}

TEST(Clipboard, ReplacesAlsoWithEmptyTextAndMarksSecrets) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    SetClipboardText("someone", ClipboardKind::Plain);
    EXPECT_EQ(clipboard->text(), "someone");
    EXPECT_FALSE(clipboard->mimeData()->hasFormat("x-kde-passwordManagerHint"));
    // Empty text has to replace "someone"; treating it as nothing to do would leave the old text
    // on the clipboard.
    SetClipboardText("", ClipboardKind::Plain);
    EXPECT_EQ(clipboard->text(), "");
    SetClipboardText("s3cret", ClipboardKind::Secret);
    EXPECT_EQ(clipboard->text(), "s3cret");
    // The hint travels beside the text as a second format, by which clipboard managers that know
    // it can keep the secret out of their history.
    EXPECT_EQ(clipboard->mimeData()->data("x-kde-passwordManagerHint"), "secret");
}

// The recorder gets the raw text, before any scheme is added or character escaped, and gets the
// empty target too.
TEST(ShellOpen, InterceptorSeesTheTextUnchanged) {
    ShellOpenRecorder recorder;
    ShellOpen("www.example.com/a b?c=\"d\";rm -rf");
    ShellOpen("");
    EXPECT_EQ(recorder.Targets(), QStringList({"www.example.com/a b?c=\"d\";rm -rf", ""}));
}

// Stands in for the desktop's opener (xdg-open) at the front of PATH: it
// writes each argument it is given on a line of its own into a log.
class FakeOpener {
public:
    FakeOpener() : oldPath_(qgetenv("PATH")) {
        const QString script = bin_.filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The script ends each call with a line "end", which Calls uses to split the log. The
        // doubled backslashes leave \n for the shell's printf to turn into a line break.
        file.write("#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done >> '" +
                   QFile::encodeName(Log()) + "'\nprintf 'end\\n' >> '" + QFile::encodeName(Log()) + "'\n");
        // Closing writes out the buffered script before anything can run it.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old folders stay behind the new one, so other programs are still found.
        qputenv("PATH", QFile::encodeName(bin_.path()) + ":" + oldPath_);
    }
    // PATH belongs to the whole process, so later tests would otherwise look in a folder that bin_
    // deletes right after this.
    ~FakeOpener() { qputenv("PATH", oldPath_); }
    QString Log() const { return bin_.filePath(QStringLiteral("opened.log")); }
    // The arguments of each call, once calls have ended.
    QStringList Calls(int count) const {
        // The opener is a process of its own and may write after ShellOpen has returned, so the
        // log is polled for up to ten seconds. A log not yet there reads as empty and gives no
        // calls.
        QElapsedTimer clock;
        clock.start();
        QStringList calls;
        while (clock.elapsed() < 10000) {
            calls = QString::fromUtf8(ReadBytes(Log())).split(QStringLiteral("end\n"), Qt::SkipEmptyParts);
            if (calls.size() >= count) break;
            Settle(20);
        }
        // After a timeout this holds whatever arrived, so the caller's comparison shows what is
        // missing.
        return calls;
    }

private:
    QTemporaryDir bin_;
    QByteArray oldPath_;
};

TEST(ShellOpenOnADesktop, TheDesktopsOpenerGetsEachTargetAsOneAddress) {
    FakeOpener opener;
    // Nothing in the text reaches a command line: each target is one argument.
    ShellOpen("www.example.com/a b?c=\"d\";rm -rf $HOME");
    ShellOpen("mailto:bugs@example.com");
    ShellOpen("/tmp/help folder/Corvalen.chm");
    // One line per call shows that the text was not split at its spaces. $HOME and the semicolon
    // arrive literally, which a shell would have expanded or cut at.
    EXPECT_EQ(opener.Calls(3), QStringList({"http://www.example.com/a%20b?c=%22d%22;rm%20-rf%20$HOME\n",
                                            "mailto:bugs@example.com\n",
                                            "file:///tmp/help%20folder/Corvalen.chm\n"}));
}
