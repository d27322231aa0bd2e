// The one way the windows ask a question or tell a result: a modal message box.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Shows text in a modal box over owner (over no window when owner is null)
// with the caption, icon and buttons given, and returns the button pressed.
// defaultButton is the one Enter presses (Qt's choice when NoButton).
QMessageBox::StandardButton ShowMessage(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
