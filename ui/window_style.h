// The look every window shares.
#pragma once

#include <QFont>
#include <QWidget>

// Verdana at the given character height in pixels, falling back to a sans font
// that the machine has.
QFont ProgramFont(int pixelHeight = 11, bool bold = false);

// A fixed-size tool window with a close box only, in the program's font.
void MakeToolWindow(QWidget* window, int clientWidth, int clientHeight);
