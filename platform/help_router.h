// Opens the program's help file at its table of contents.
#pragma once

#include <QString>
#include <functional>

// The help file the Help command opens: "<program folder>/help/Corvalen.chm".
QString HelpFilePath();
// The same pages as plain HTML, for desktops without a viewer for the help file:
// "<program folder>/help/index.html", the table of contents.
QString HelpContentsPagePath();

// Hands the help file to the desktop when it has a viewer for it, otherwise the
// HTML table of contents when that is present and the desktop can open it.
// With neither, a message tells where the help pages are.
void ShowHelpContents();

// What ShowHelpContents would hand to the desktop for the help folder of the
// given program folder; empty when nothing would be opened.
QString HelpTarget(const QString& programFolder);
// The message shown when nothing can be opened: where the help pages are, or
// that they are missing.
QString HelpUnreachableText(const QString& programFolder);

// Tests decide whether the desktop "has" a viewer for a help file; an empty
// function restores the desktop's own answer.
using HelpViewerProbe = std::function<bool(const QString& helpFile)>;
void SetHelpViewerProbe(HelpViewerProbe probe);
