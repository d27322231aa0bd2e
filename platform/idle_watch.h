// Tells when the user has left the program alone for a while: no key, click,
// mouse movement or wheel turn in any of its windows for the delay.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class QTimer;

class TIdleWatch : public QObject {
    Q_OBJECT
public:
    // delay gives the idle time allowed, looked up at each input, so a new
    // setting holds from the next one; zero or less never calls onIdle.
    using DelayFunction = std::function<std::chrono::milliseconds()>;

    TIdleWatch(DelayFunction delay, std::function<void()> onIdle, QObject* parent = nullptr);
    ~TIdleWatch() override;

    // Watching starts with a full delay; Stop ends it until the next Start.
    void Start();
    void Stop();
    bool Watching() const { return watching_; }
    void SetDelay(DelayFunction delay) { delay_ = std::move(delay); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Restart();

    DelayFunction delay_;
    std::function<void()> onIdle_;
    QTimer* timer_ = nullptr;
    bool watching_ = false;
};
