// Overwriting Qt's storage of a text that held a secret before it is let go.
#pragma once

#include <QByteArray>
#include <QString>

// Overwrites the characters of text's storage with zeros, every copy that
// shares it included, then empties text. Text compiled into the program is
// only let go.
void WipeQString(QString& text);
// The same for bytes.
void WipeQByteArray(QByteArray& bytes);
