// Group boxes drawn with their caption on the frame line, so that controls
// placed close below the caption stay inside the frame.
#pragma once

#include <QWidget>

// Gives every group box inside window that look.
void PutCaptionsOnFrameLines(QWidget* window);
