#include "platform/global_shortcut.h"

#include <QSocketNotifier>
#include <X11/Xlib.h>

namespace {

// A grab holds for the exact modifiers: Caps Lock and Num Lock on or off
// must not matter.
constexpr unsigned int kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

bool grabFailed = false;
int NoteGrabFailure(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) grabFailed = true;
    return 0;
}

}  // namespace

TGlobalShortcut::TGlobalShortcut(unsigned long keysym, unsigned int modifiers, QObject* parent)
    : QObject(parent), modifiers_(modifiers) {
    display_ = ::XOpenDisplay(nullptr);
    if (!display_) return;
    keycode_ = ::XKeysymToKeycode(display_, keysym);
    if (!keycode_) return;
    const Window root = DefaultRootWindow(display_);
    grabFailed = false;
    const auto previous = ::XSetErrorHandler(&NoteGrabFailure);
    for (const unsigned int lock : kLockVariants)
        ::XGrabKey(display_, keycode_, modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
    ::XSync(display_, False);
    ::XSetErrorHandler(previous);
    active_ = !grabFailed;
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TGlobalShortcut::ReadEvents);
}

TGlobalShortcut::~TGlobalShortcut() {
    notifier_.reset();
    if (!display_) return;
    if (keycode_)
        for (const unsigned int lock : kLockVariants)
            ::XUngrabKey(display_, keycode_, modifiers_ | lock, DefaultRootWindow(display_));
    ::XCloseDisplay(display_);
}

void TGlobalShortcut::ReadEvents() {
    bool pressed = false;
    while (::XPending(display_)) {
        XEvent event;
        ::XNextEvent(display_, &event);
        if (event.type == KeyPress && int(event.xkey.keycode) == keycode_) pressed = true;
    }
    if (pressed) emit Pressed();
}
