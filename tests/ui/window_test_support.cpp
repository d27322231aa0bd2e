#include "window_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include "platform/shell_open.h"
#include "store/Coders.h"

std::string EncodedPassword(const std::string& plain) {
    TUUeCoder coder;
    coder.Encode(plain);
    return coder.Coded;
}

std::string ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

void WriteBytes(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes.data(), qint64(bytes.size()));
}

DataFolder::DataFolder() {
    EXPECT_TRUE(dir_.isValid());
}

MessageBoxAnswerer::MessageBoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
}

MessageBoxAnswerer::~MessageBoxAnswerer() {
    timer_.stop();
}

void MessageBoxAnswerer::Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The mark keeps a box still visible at a later tick from being recorded and clicked twice.
    if (!box || !box->isVisible() || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    seen_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                     box->standardButton(box->defaultButton())});
    QAbstractButton* button = box->button(answer_);
    // A box without the wanted button gets its first one clicked, so that the test does not hang.
    if (!button) button = box->buttons().value(0);
    if (button) button->click();
}

void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs) {
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool ready = modal && modal->isVisible() && !qobject_cast<QMessageBox*>(modal);
        if (!ready && clock->elapsed() < timeoutMs) return;
        // Stopped before action runs, because action may run events itself; another tick would
        // then repeat it and use the deleted clock.
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (ready) action(modal);
        else ADD_FAILURE() << "no modal window came up";
    });
    timer->start(5);
}

ShellOpenRecorder::ShellOpenRecorder() {
    SetShellOpenHandler([this](const QString& target) { targets_.push_back(target); });
}

ShellOpenRecorder::~ShellOpenRecorder() {
    // The handler captured this, so it must go before the object does.
    SetShellOpenHandler({});
}

void Settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    // Tested at the end, so even Settle(0) processes events once.
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (clock.elapsed() < ms);
}
