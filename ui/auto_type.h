// Auto-type on X11: Ctrl+Alt+A, from any program, types the user name, Tab,
// the password and Enter of the site that belongs to the window in front
// into that window. The site is the one whose name or address host stands in
// the window's title; with several or none, a small chooser asks (Enter
// types, Escape cancels). Never into the program's own windows; with the
// sites locked it brings the unlock view instead. Off without X11 (Wayland).
#pragma once

#include <QObject>
#include <functional>

class QWidget;
class SiteStore;
class TGlobalShortcut;

class TAutoType : public QObject {
    Q_OBJECT
public:
    // showUnlock: brings the main window with its unlock view to the front.
    TAutoType(const SiteStore& store, std::function<void()> showUnlock, QWidget* owner);
    ~TAutoType() override;

    // Whether the shortcut is held for the program (X11 only).
    bool Active() const;
    // What the shortcut does.
    void TypeIntoWindowInFront();

private:
    const SiteStore& store_;
    std::function<void()> showUnlock_;
    QWidget* owner_;
    TGlobalShortcut* shortcut_ = nullptr;
};
