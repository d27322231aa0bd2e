#!/usr/bin/python3
"""A window that writes down the characters its key presses give.

Usage: key_recorder.py TITLE OUTPUT
Opens a window named TITLE and appends the character of every key press it
receives to OUTPUT as UTF-8 (Tab as a tab, Enter as a line break), reading
the keyboard's mapping anew whenever it changes, as any X program does.
"""
import sys

from Xlib import X, XK, display

LEVEL3 = X.Mod5Mask
# Shift, Control, Alt, AltGr (ISO_Level3_Shift), Mode_switch and Super give
# no character of their own.
MODIFIERS = (XK.XK_Shift_L, XK.XK_Shift_R, XK.XK_Control_L, XK.XK_Control_R, XK.XK_Alt_L, XK.XK_Alt_R,
             XK.XK_Meta_L, XK.XK_Meta_R, XK.XK_Super_L, XK.XK_Super_R, 0xFE03, 0xFF7E)


def character(keysym):
    if keysym == XK.XK_Tab:
        return "\t"
    if keysym == XK.XK_Return:
        return "\n"
    if 0x20 <= keysym <= 0x7E or 0xA0 <= keysym <= 0xFF:
        return chr(keysym)
    if keysym & 0xFF000000 == 0x01000000:
        return chr(keysym & 0x00FFFFFF)
    if keysym == 0x20AC:  # EuroSign
        return "\u20ac"
    return "<%x>" % keysym


def main():
    title, output = sys.argv[1], sys.argv[2]
    screen = display.Display()
    window = screen.screen().root.create_window(
        50, 50, 400, 200, 0, screen.screen().root_depth, X.InputOutput, X.CopyFromParent,
        background_pixel=screen.screen().white_pixel, event_mask=X.KeyPressMask | X.ExposureMask)
    # WM_NAME holds Latin-1 only; the whole title is in _NET_WM_NAME.
    window.set_wm_name(title.encode("latin-1", "replace").decode("latin-1"))
    window.change_property(screen.intern_atom("_NET_WM_NAME"), screen.intern_atom("UTF8_STRING"), 8,
                           title.encode("utf-8"))
    window.map()
    screen.sync()
    with open(output, "a", encoding="utf-8") as out:
        while True:
            event = screen.next_event()
            if event.type == X.MappingNotify:
                screen.refresh_keyboard_mapping(event)
            elif event.type == X.KeyPress:
                index = (1 if event.state & X.ShiftMask else 0) + (4 if event.state & LEVEL3 else 0)
                keysym = screen.keycode_to_keysym(event.detail, index)
                if keysym == X.NoSymbol and index:
                    keysym = screen.keycode_to_keysym(event.detail, index & 4)
                if keysym not in MODIFIERS:
                    out.write(character(keysym))
                out.flush()


main()
