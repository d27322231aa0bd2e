// Keeps a label's text whole when the fallback font is wider than the one the
// window was laid out for.
#pragma once

#include <QLabel>

// Grows the label (never shrinks it) to fit its text, keeping its right edge
// when the text is right-aligned, its centre when centred, else its left edge.
void FitLabelToText(QLabel* label);
