// Typing into another program's window through XTest, on an X server with a
// window manager (tools/smoke_autotype.sh runs these): a window of our own
// writes down what its key presses give.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/x11_typist.h"

namespace {

using namespace std::chrono_literals;

class X11TypistOnADesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(typist.Available()) << "no X server with XTest";
        recorder.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(CORVALEN_SOURCE_DIR "/tests/ui/key_recorder.py"), kTitle, Output()});
        ASSERT_TRUE(recorder.waitForStarted());
        // In front, as the window manager brings a window the user clicks.
        QProcess activate;
        activate.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                   QStringLiteral("--name"), QStringLiteral("Recorder %1$").arg(kNumber),
                                                   QStringLiteral("windowactivate"), QStringLiteral("--sync")});
        if (!activate.waitForFinished(10000)) activate.kill();
        activate.waitForFinished();
        for (int k = 0; k < 1000 && typist.WindowTitle(typist.ActiveWindow()) != kTitle.toStdString(); ++k)
            QTest::qWait(10);
        target = typist.ActiveWindow();
        ASSERT_EQ(typist.WindowTitle(target), kTitle.toStdString()) << "the recording window did not get the focus";
    }
    void TearDown() override {
        recorder.kill();
        recorder.waitForFinished();
        if (HasFailure()) ADD_FAILURE() << "the recording window said: " << recorder.readAllStandardError().toStdString();
    }
    QString Output() const { return folder.filePath(QStringLiteral("typed.txt")); }
    // What the window got, once it has as many bytes as expected (or after a few seconds).
    std::string Typed(std::size_t bytes) const {
        std::string typed;
        for (int k = 0; k < 500; ++k) {
            QFile file(Output());
            typed = file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
            if (typed.size() >= bytes) break;
            QTest::qWait(10);
        }
        return typed;
    }

    // A title of each test's own: the window of the test before may not have gone yet.
    static inline int count = 0;
    const int kNumber = ++count;
    const QString kTitle = QStringLiteral("Sign in \u2013 shop.example \u2013 Recorder %1").arg(kNumber);
    QTemporaryDir folder;
    QProcess recorder;
    X11Typist typist;
    unsigned long target = 0;
};

TEST_F(X11TypistOnADesktop, EveryCharacterArrivesAlsoThoseTheLayoutLacksAndNothingOnceTheFocusMoved) {
    // Another window in front: nothing is typed.
    EXPECT_EQ(typist.TypeText(target + 1, "secret"), X11Typist::Outcome::FocusMoved);
    EXPECT_EQ(typist.TypeKey(target + 1, 0xff0d), X11Typist::Outcome::FocusMoved);

    // User name, Tab, password, Enter, as auto-type types them.
    const std::string text = "j\xc3\xbcrgen.\xc3\x9f@example.org\t"
                             "\xc3\xa9 \xc3\x9f \xc3\xbc \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 "
                             "Zy@{}|~\"'\\<>^`\n";
    std::string expected;
    for (const char* layout : {"us", "de"}) {
        SCOPED_TRACE(layout);
        ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QString::fromLatin1(layout)}), 0);
        ASSERT_TRUE(typist.WaitForKeysReleased(1s));
        EXPECT_EQ(typist.TypeText(target, text), X11Typist::Outcome::Typed);
        expected += text;
        EXPECT_EQ(Typed(expected.size()), expected) << "the text typed while another window had the focus arrived";
    }
    QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")});
}

}  // namespace
