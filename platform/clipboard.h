// Puts a text on the clipboard, replacing what it held, also when the text is empty.
#pragma once

#include <QString>

enum class ClipboardKind { Plain, Secret };

// A Secret text carries the mark that asks clipboard managers not to keep it.
void SetClipboardText(const QString& text, ClipboardKind kind = ClipboardKind::Plain);
