// Windows shown modally over the main window stay within the user's reach,
// whatever the window manager does with them: a window that blocks its owner
// is the one that must be on top and take the keys, or the program looks
// frozen.
#pragma once

class QDialog;
class QWidget;

// Shows window modally over its owner (modal to the owner only, so the tray
// icon and its menu keep working) and returns once it has closed. It comes up
// active; with above set it also rises above always-on-top windows (the
// compact panel) for this showing.
void ShowModalOver(QDialog* window, bool above);

// Brings the modal window that blocks owner back whenever owner comes back
// (shown, restored from minimised or activated).
void KeepModalWindowsWithOwner(QWidget* owner);

// window in front: restored if it was minimised, raised and activated.
void BringToFront(QWidget* window);

// The modal window that is open, if any, in front.
void BringModalWindowBack();
