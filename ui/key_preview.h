// Lets a window see every key pressed in it before the focused control does;
// the key then goes on to that control as usual. It watches the window's own
// native window, where the window system delivers the keys, and nothing else.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <functional>

class TKeyPreview : public QObject {
public:
    using KeyHandler = std::function<void(int key)>;
    TKeyPreview(QWidget* form, KeyHandler onKeyDown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The form gets its native window when it is first shown, and a new one
    // when it is made again.
    void WatchNativeWindow();

    QWidget* form_;
    QPointer<QWindow> nativeWindow_;
    KeyHandler onKeyDown_;
};
