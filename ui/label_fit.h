// Labels that show texts of any length in a place of fixed size.
#pragma once

#include <QLabel>

// Grows the label (never shrinks it) to fit its text, keeping its right edge
// when the text is right-aligned, its centre when centred, else its left edge.
// Keeps a label's text whole when the fallback font is wider than the one the
// window was laid out for.
void FitLabelToText(QLabel* label);

// Shows text in the label as typed (no markup), on one line, a little clear
// of whatever stands to the left of the label. A text too long for it shows
// its start, cut at the end with "…", and the whole text is the label's
// tooltip (and its description for screen readers).
void ShowElided(QLabel* label, const QString& text);
