// Lets a window see every key pressed in it before the focused control does;
// the key then goes on to that control as usual.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>

class TKeyPreview : public QObject {
public:
    using KeyHandler = std::function<void(int key)>;
    TKeyPreview(QWidget* form, KeyHandler onKeyDown);
    ~TKeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* form_;
    KeyHandler onKeyDown_;
};
