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

    // The process that made the window (_NET_WM_PID); 0 when it does not say.
    long WindowProcess(unsigned long window) const;
    // Asks the window manager to bring window to the front with the focus,
    // and waits for it at most for timeout; false when it did not come.
    bool Activate(unsigned long window, std::chrono::milliseconds timeout) const;

    // Waits until the user has let go of every key (the shortcut's: while
    // its key is down, the keys typed would go to the program that grabbed
    // it), at most for timeout; false when one is still held.
    bool WaitForKeysReleased(std::chrono::milliseconds timeout) const;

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
