// Puts a text on the clipboard, replacing what it held, also when the text is
// empty; and keeps secrets out of the X primary selection.
#pragma once

#include <QString>

class QLineEdit;

enum class ClipboardKind { Plain, Secret };

// A Secret text carries the mark that asks clipboard managers not to keep it.
void SetClipboardText(const QString& text, ClipboardKind kind = ClipboardKind::Plain);

// Text selected in field (by mouse, double click or keys) never reaches the
// X primary selection, from where any program could take it with a middle
// click, unguarded and for as long as it stays selected. The selection in
// the field stays, and the copy commands still copy it to the clipboard.
void KeepOutOfPrimarySelection(QLineEdit* field);
