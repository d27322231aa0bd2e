// A copied password leaves the clipboard after its delay and at the end,
// but only while the clipboard still holds it.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

#include "platform/clipboard_guard.h"

namespace {

using namespace std::chrono_literals;

// Drives a TClipboardGuard against the application's clipboard and reads the text back after real
// waits. A password copied through the guard is taken off when its delay is over or when the guard
// is destroyed, provided nothing else was copied since. The clipboard is shared by all the tests
// and outlives each guard, so the table tests empty it after every case.
QString ClipboardText() { return QGuiApplication::clipboard()->text(); }

TEST(ClipboardGuardTest, APasswordLeavesAfterItsDelayUnlessTheUserCopiedSomethingElse) {
    struct Case {
        const char* name;
        std::chrono::milliseconds delay;
        const char* copiedSince;  // what the user copied after the password, if anything
        QString left;             // what the clipboard holds once the delay is over
    };
    const Case cases[] = {
        {"cleared after the delay", 50ms, nullptr, ""},
        {"the user's own copy stays", 50ms, "notes", "notes"},
        {"0 switches the clearing off", 0ms, nullptr, "s3cret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The guard takes a callable that returns the delay, not a number. At 0 ms it has nothing
        // to wait for, so Waiting() is false and the password stays.
        TClipboardGuard guard([&] { return c.delay; });
        guard.CopyPassword("s3cret");
        EXPECT_EQ(ClipboardText(), "s3cret");
        EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("x-kde-passwordManagerHint"));
        EXPECT_EQ(guard.Waiting(), c.delay > 0ms);
        if (c.copiedSince) QGuiApplication::clipboard()->setText(c.copiedSince);
        // Four times the 50 ms delay leaves room for a late timer. qWait keeps the event loop
        // running, without which no timer would fire.
        QTest::qWait(200);
        EXPECT_EQ(ClipboardText(), c.left);
        QGuiApplication::clipboard()->clear();
    }
}

TEST(ClipboardGuardTest, AtTheEndAPasswordStillOnTheClipboardGoes) {
    for (const bool copiedSince : {false, true}) {
        SCOPED_TRACE(copiedSince);
        // A delay of 0 rules out a timed clearing, so an empty clipboard after reset() is the work
        // of the destructor alone.
        auto guard = std::make_unique<TClipboardGuard>([] { return 0ms; });
        guard->CopyPassword("s3cret");
        if (copiedSince) QGuiApplication::clipboard()->setText("notes");
        guard.reset();
        EXPECT_EQ(ClipboardText(), copiedSince ? "notes" : "");
    }
}

TEST(ClipboardGuardTest, ANewCopyRestartsTheDelayForTheNewPassword) {
    TClipboardGuard guard([] { return 150ms; });
    guard.CopyPassword("first");
    QTest::qWait(100);
    guard.CopyPassword("second");
    QTest::qWait(100);  // past the first copy's delay, not the second's
    EXPECT_EQ(ClipboardText(), "second");
    // The second password was copied at about 100 ms and is due at about 250 ms; this wait ends at
    // about 400 ms.
    QTest::qWait(200);
    EXPECT_EQ(ClipboardText(), "");
}

TEST(ClipboardGuardTest, APasswordFieldsOwnCopyAndCutGoThroughTheGuard) {
    struct Case {
        const char* name;
        bool guarded;
        void (*take)(QLineEdit&);
    };
    const Case cases[] = {
        {"Ctrl+C", true, [](QLineEdit& f) { QTest::keySequence(&f, QKeySequence::Copy); }},
        {"Ctrl+X", true, [](QLineEdit& f) { QTest::keySequence(&f, QKeySequence::Cut); }},
        {"another field is left alone", false, [](QLineEdit& f) { f.copy(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClipboardGuard guard([] { return 50ms; });
        QLineEdit field;
        if (c.guarded) guard.GuardCopiesFrom(&field);
        field.setText("s3cret");
        // QLineEdit copies and cuts selected text only; without this line the clipboard would not
        // receive the password.
        field.selectAll();
        c.take(field);
        EXPECT_EQ(ClipboardText(), "s3cret");
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->hasFormat("x-kde-passwordManagerHint"), c.guarded);
        EXPECT_EQ(guard.Waiting(), c.guarded);
        QTest::qWait(200);
        EXPECT_EQ(ClipboardText(), c.guarded ? "" : "s3cret");
        QGuiApplication::clipboard()->clear();
    }
}

}  // namespace
