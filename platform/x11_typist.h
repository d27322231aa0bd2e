// Typing into another program's window on X11, as if at the keyboard,
// through the XTest extension (libxtst): any character, also one the
// keyboard layout cannot produce (a spare key code is given its keysym for
// the moment and given back after), and it stops the moment the window
// that has the focus is no longer the one it types into.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

class X11Typist {
public:
    // Connects to the X server of $DISPLAY.
    X11Typist();
    ~X11Typist();
    X11Typist(const X11Typist&) = delete;
    X11Typist& operator=(const X11Typist&) = delete;

    // False without an X server or without its XTest extension.
    bool Available() const { return display_ != nullptr; }

    // The window that has the focus, as the window manager names it
    // (_NET_ACTIVE_WINDOW), else the server's input focus; 0 for none.
    unsigned long ActiveWindow() const;
    // Its title (_NET_WM_NAME, else WM_NAME), UTF-8.
    std::string WindowTitle(unsigned long window) const;

    // Waits until no key of Shift, Control, Alt or the like is held any
    // more (the user's shortcut), at most for timeout; false when one still is.
    bool WaitForModifiersReleased(std::chrono::milliseconds timeout) const;

    enum class Outcome { Typed, FocusMoved };
    // Types the UTF-8 text character by character (a tab as Tab, a line
    // break as Enter) into target, which must have the focus before each one.
    Outcome TypeText(unsigned long target, std::string_view text);
    // A key by its keysym (XK_Tab, XK_Return, ...).
    Outcome TypeKey(unsigned long target, unsigned long keysym);

private:
    bool StillFocused(unsigned long target) const;
    void PressKeysym(unsigned long keysym);
    void GiveBackSpareKeys();

    struct _XDisplay* display_ = nullptr;
    // Key codes with no keysym, lent out in turn; how many of them are lent.
    std::basic_string<unsigned char> spare_;
    std::size_t lent_ = 0;
};
