#include "platform/x11_typist.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <thread>
#include <vector>

namespace {

// A program reads a key code's new keysym only when it handles the mapping
// change, after the key events before it: a lent key code is not lent anew
// before then, nor given back.
constexpr auto kMappingSettles = std::chrono::milliseconds(40);
// At most this many spare key codes are used in turn.
constexpr std::size_t kMostSpare = 8;

// The keysym of a Unicode character: Latin-1 ones are their own, others have
// the Unicode keysym range.
KeySym KeysymOf(char32_t character) {
    if (character == U'\t') return XK_Tab;
    if (character == U'\n' || character == U'\r') return XK_Return;
    if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF)) return character;
    return 0x01000000 | character;
}

// The characters of UTF-8 text; a byte that starts none stands for U+FFFD.
std::u32string Characters(std::string_view text) {
    std::u32string characters;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        char32_t character = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
        bool whole = length > 0 && at + std::size_t(length) <= text.size();
        for (int k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[at + std::size_t(k)]);
            whole = (next & 0xC0) == 0x80;
            character = character << 6 | (next & 0x3F);
        }
        characters += whole ? character : U'\uFFFD';
        at += whole ? std::size_t(length) : 1;
    }
    return characters;
}

}  // namespace

X11Typist::X11Typist() {
    display_ = ::XOpenDisplay(nullptr);
    if (!display_) return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!::XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        ::XCloseDisplay(display_);
        display_ = nullptr;
        return;
    }
    int first = 0, last = 0, perCode = 0;
    ::XDisplayKeycodes(display_, &first, &last);
    KeySym* map = ::XGetKeyboardMapping(display_, KeyCode(first), last - first + 1, &perCode);
    for (int code = last; code >= first && spare_.size() < kMostSpare; --code) {
        bool empty = true;
        for (int k = 0; k < perCode; ++k) empty = empty && map[(code - first) * perCode + k] == NoSymbol;
        if (empty) spare_ += static_cast<unsigned char>(code);
    }
    ::XFree(map);
}

X11Typist::~X11Typist() {
    if (!display_) return;
    GiveBackSpareKeys();
    ::XCloseDisplay(display_);
}

unsigned long X11Typist::ActiveWindow() const {
    if (!display_) return 0;
    const Atom active = ::XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window window = 0;
    if (::XGetWindowProperty(display_, DefaultRootWindow(display_), active, 0, 1, False, XA_WINDOW, &type, &format,
                             &count, &after, &data) == Success &&
        data) {
        if (type == XA_WINDOW && format == 32 && count == 1) window = *reinterpret_cast<Window*>(data);
        ::XFree(data);
    }
    if (window) return window;
    int revert = 0;
    ::XGetInputFocus(display_, &window, &revert);
    return window == PointerRoot ? 0 : window;
}

std::string X11Typist::WindowTitle(unsigned long window) const {
    if (!display_ || !window) return {};
    std::string title;
    const Atom name = ::XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = ::XInternAtom(display_, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (::XGetWindowProperty(display_, window, name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (type == utf8 && format == 8) title.assign(reinterpret_cast<char*>(data), count);
        ::XFree(data);
    }
    if (title.empty()) {
        char* plain = nullptr;
        if (::XFetchName(display_, window, &plain) && plain) {
            title = plain;
            ::XFree(plain);
        }
    }
    return title;
}

long X11Typist::WindowProcess(unsigned long window) const {
    if (!display_ || !window) return 0;
    const Atom pid = ::XInternAtom(display_, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long process = 0;
    if (::XGetWindowProperty(display_, window, pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1) process = *reinterpret_cast<long*>(data);
        ::XFree(data);
    }
    return process;
}

bool X11Typist::Activate(unsigned long window, std::chrono::milliseconds timeout) const {
    if (!display_ || !window) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = ::XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the user asked for it
    event.xclient.data.l[1] = CurrentTime;
    ::XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &event);
    ::XSync(display_, False);
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (ActiveWindow() != window) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool X11Typist::WaitForKeysReleased(std::chrono::milliseconds timeout) const {
    if (!display_) return false;
    // Caps Lock and Num Lock are modes, not keys held.
    const KeyCode locks[] = {::XKeysymToKeycode(display_, XK_Caps_Lock), ::XKeysymToKeycode(display_, XK_Num_Lock)};
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        char keys[32] = {};
        ::XQueryKeymap(display_, keys);
        for (const KeyCode lock : locks)
            if (lock) keys[lock / 8] = char(keys[lock / 8] & ~(1 << (lock % 8)));
        if (std::all_of(std::begin(keys), std::end(keys), [](char bits) { return bits == 0; })) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool X11Typist::StillFocused(unsigned long target) const { return target && ActiveWindow() == target; }

void X11Typist::PressKeysym(unsigned long keysym) {
    XkbStateRec state{};
    ::XkbGetState(display_, XkbUseCoreKbd, &state);
    KeyCode code = ::XKeysymToKeycode(display_, keysym);
    int level = -1;
    for (int k = 0; code && k < 4 && level < 0; ++k)
        if (::XkbKeycodeToKeysym(display_, code, state.group, k) == keysym) level = k;
    const KeyCode shift = ::XKeysymToKeycode(display_, XK_Shift_L);
    const KeyCode level3 = ::XKeysymToKeycode(display_, XK_ISO_Level3_Shift);
    bool lent = false;
    if (level < 0 || (level >= 2 && !level3) || (level % 2 == 1 && !shift)) {
        // No key of the layout gives it: a spare key code gives it alone.
        if (spare_.empty()) return;
        code = spare_[lent_ % spare_.size()];
        if (lent_ >= spare_.size()) std::this_thread::sleep_for(kMappingSettles);
        KeySym both[2] = {keysym, keysym};
        ::XChangeKeyboardMapping(display_, code, 2, both, 1);
        ::XSync(display_, False);
        ++lent_;
        level = 0;
        lent = true;
    }
    std::vector<KeyCode> held;
    if (level % 2 == 1) held.push_back(shift);
    if (level >= 2) held.push_back(level3);
    for (const KeyCode key : held) ::XTestFakeKeyEvent(display_, key, True, CurrentTime);
    ::XTestFakeKeyEvent(display_, code, True, CurrentTime);
    ::XTestFakeKeyEvent(display_, code, False, CurrentTime);
    for (auto key = held.rbegin(); key != held.rend(); ++key) ::XTestFakeKeyEvent(display_, *key, False, CurrentTime);
    ::XSync(display_, False);
    if (lent) std::this_thread::sleep_for(kMappingSettles);
}

void X11Typist::GiveBackSpareKeys() {
    if (lent_ == 0) return;
    std::this_thread::sleep_for(kMappingSettles);
    for (std::size_t k = 0; k < std::min(lent_, spare_.size()); ++k) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        ::XChangeKeyboardMapping(display_, spare_[k], 2, none, 1);
    }
    ::XSync(display_, False);
    lent_ = 0;
}

X11Typist::Outcome X11Typist::TypeText(unsigned long target, std::string_view text) {
    Outcome outcome = Outcome::Typed;
    for (const char32_t character : Characters(text)) {
        if (!StillFocused(target)) {
            outcome = Outcome::FocusMoved;
            break;
        }
        PressKeysym(KeysymOf(character));
    }
    GiveBackSpareKeys();
    return outcome;
}

X11Typist::Outcome X11Typist::TypeKey(unsigned long target, unsigned long keysym) {
    if (!StillFocused(target)) return Outcome::FocusMoved;
    PressKeysym(keysym);
    return Outcome::Typed;
}
