// Opens the program's help file at its table of contents.
#pragma once

#include <QString>

// The help file the Help command opens: "<program folder>/help/Corvalen.chm".
QString HelpFilePath();
void ShowHelpContents();
