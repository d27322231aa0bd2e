// A key combination that reaches the program whichever window has the focus,
// also while its own windows are hidden: grabbed on the X11 root window on a
// connection of its own. Elsewhere (Wayland) there is none: Active() says so.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

class TGlobalShortcut : public QObject {
    Q_OBJECT
public:
    // keysym and modifiers as X11 names them (XK_a, ControlMask | Mod1Mask).
    TGlobalShortcut(unsigned long keysym, unsigned int modifiers, QObject* parent = nullptr);
    ~TGlobalShortcut() override;

    // False where there is no X server, or another program holds the keys.
    bool Active() const { return active_; }

signals:
    void Pressed();

private:
    void ReadEvents();

    struct _XDisplay* display_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    int keycode_ = 0;
    unsigned int modifiers_ = 0;
    bool active_ = false;
};
