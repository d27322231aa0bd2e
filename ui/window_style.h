// The look every window shares.
#pragma once

#include <QFont>
#include <QWidget>

// Verdana at the given character height in pixels, falling back to a sans font
// that the machine has.
QFont ProgramFont(int pixelHeight = 11, bool bold = false);

// A fixed-size tool window with a close box only. Each window sets its own font.
void MakeToolWindow(QWidget* window, int clientWidth, int clientHeight);

// Draws every group box inside window with its caption on the frame line, so
// that controls placed close below the caption stay inside the frame.
void PutCaptionsOnFrameLines(QWidget* window);

// Takes away the length limit of every text field in window: what is stored
// or pasted there is kept whole, whatever its length.
void LiftTextLimits(QWidget* window);
