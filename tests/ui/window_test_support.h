// Helpers for the window tests: data folders, modal boxes answered from the
// test, and a record of what was handed to the desktop.
#pragma once

#include <QEvent>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>
#include <string>

std::string ReadBytes(const QString& path);
// A password as the encoded file keeps it.
std::string EncodedPassword(const std::string& plain);
void WriteBytes(const QString& path, const std::string& bytes);

// A fresh folder for the three data files, removed afterwards.
class DataFolder {
public:
    DataFolder();
    QString Path() const { return dir_.path(); }
    std::string PathBytes() const { return dir_.path().toStdString(); }
    QString File(const QString& name) const { return dir_.filePath(name); }
    void Write(const QString& name, const std::string& bytes) const { WriteBytes(File(name), bytes); }
    std::string Read(const QString& name) const { return ReadBytes(File(name)); }

private:
    QTemporaryDir dir_;
};

// Answers every message box that comes up while it lives, with the given
// button, and remembers what each box said.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~MessageBoxAnswerer();
    void SetAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }

    struct Seen {
        QString caption, text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };
    const QList<Seen>& Boxes() const { return seen_; }
    int Count() const { return int(seen_.size()); }
    const Seen& Last() const { return seen_.back(); }

private:
    void Poll();
    QMessageBox::StandardButton answer_;
    QList<Seen> seen_;
    QTimer timer_;
};

// Runs action once the next modal window (other than a message box) is up,
// for example to press a dialog's button while exec() runs.
void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs = 5000);

// Records the targets handed to the desktop instead of opening them.
class ShellOpenRecorder {
public:
    ShellOpenRecorder();
    ~ShellOpenRecorder();
    const QStringList& Targets() const { return targets_; }

private:
    QStringList targets_;
};

// Counts the showings of one window while it lives.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* window) : window_(window) { window->installEventFilter(this); }
    ~ShowCounter() override { window_->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shown;
        return false;
    }

private:
    QWidget* window_;
};

// Processes pending events for a short while.
void Settle(int ms = 20);

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
