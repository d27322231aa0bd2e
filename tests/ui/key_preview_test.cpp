// The key preview: a window sees each of its own keys once, before the
// focused control.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/key_preview.h"
#include "window_test_support.h"

TEST(KeyPreview, FormSeesEachKeyOnceBeforeTheControl) {
    QDialog form;
    auto* edit = new QLineEdit(&form);
    QList<int> seen;
    QStringList textWhenSeen;
    new TKeyPreview(&form, [&](int key) {
        seen.push_back(key);
        textWhenSeen.push_back(edit->text());
    });
    form.show();
    edit->setFocus();
    Settle();
    ASSERT_TRUE(edit->hasFocus() || QApplication::focusWidget() == edit);

    // Through the window system, as the user types.
    QTest::keyClick(form.windowHandle(), Qt::Key_A);
    QTest::keyClick(form.windowHandle(), Qt::Key_Return);  // ignored by the edit, travels up

    EXPECT_EQ(seen, QList<int>({Qt::Key_A, Qt::Key_Return}));
    EXPECT_EQ(edit->text(), "a");  // the key went on to the control afterwards
    EXPECT_EQ(textWhenSeen, QStringList({"", "a"}));  // seen before the control took it
}

TEST(KeyPreview, AKeyThatClosesTheWindowClosesItOnce) {
    QDialog form;
    auto* edit = new QLineEdit(&form);
    new TKeyPreview(&form, [&](int key) {
        if (key == Qt::Key_Escape) form.reject();
    });
    int finished = 0;
    QObject::connect(&form, &QDialog::finished, [&] { ++finished; });
    form.show();
    edit->setFocus();
    Settle();

    QTest::keyClick(form.windowHandle(), Qt::Key_Escape);

    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(finished, 1);  // the dialog's own Esc handling does not close it again
}

// A dialog whose native window a test can take away.
class RemadeDialog : public QDialog {
public:
    using QWidget::destroy;
};

TEST(KeyPreview, OnlyTheFormsOwnKeysAndNoneOfAnotherWindow) {
    RemadeDialog form;
    QDialog other;
    new QLineEdit(&form);
    auto* otherEdit = new QLineEdit(&other);
    int seen = 0;
    new TKeyPreview(&form, [&](int) { ++seen; });
    // Shown again, the form gets a new native window; the preview follows it.
    form.show();
    Settle();
    form.hide();
    form.destroy();
    form.show();
    other.show();
    otherEdit->setFocus();
    Settle();
    ASSERT_NE(form.windowHandle(), nullptr);

    QTest::keyClick(other.windowHandle(), Qt::Key_B);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(otherEdit->text(), "b");
    QTest::keyClick(form.windowHandle(), Qt::Key_C);
    EXPECT_EQ(seen, 1);
}
