// The look every window shares.
#pragma once

#include <QFont>
#include <QIcon>
#include <QWidget>

class QMenu;

// The program's icon, for its windows and the tray.
QIcon ProgramIcon();

// Pops menu up at the lower-left corner of control when it is a button that
// has a window of its own (push button, check box, radio button), otherwise at
// the mouse cursor.
void OpenPopup(QWidget* control, QMenu* menu);

// Verdana at the given character height in pixels, falling back to a sans font
// that the machine has.
QFont ProgramFont(int pixelHeight = 11, bool bold = false);

// A fixed-size tool window with a close box only, centred on the main window.
// Each window sets its own font.
void MakeToolWindow(QWidget* window, int clientWidth, int clientHeight);

// Draws every group box inside window with its caption on the frame line, so
// that controls placed close below the caption stay inside the frame.
void PutCaptionsOnFrameLines(QWidget* window);

// Places window, before it is shown, so that its frame is centred on the frame
// of over. Until a window has been shown once the window manager has not told
// the size of its frame; the frame of over, drawn by the same window manager,
// stands in for it.
void CentreOnWindow(QWidget* window, const QWidget* over);

// Centres window on the window of its parent at every showing, the first one
// included: once the window manager has told the size of the new frame, a
// guess that was off is put right.
void KeepCentredOnOwner(QWidget* window);

// Gives every button of window that shows only a picture its hint as the name
// screen readers say; a button inside a group box would otherwise be named
// after the group.
void NameButtonsByTheirHints(QWidget* window);

// On Wayland the title bar that Qt draws offers maximise on every window, and
// the compositor ends the connection of a program whose window refuses the
// maximised size. There a window of fixed size may take any size the
// compositor gives, and a maximised one goes straight back to its own size.
void SurviveMaximise(QWidget* window);
// Takes away the length limit of every text field in window: what is stored
// or pasted there is kept whole, whatever its length.
void LiftTextLimits(QWidget* window);
