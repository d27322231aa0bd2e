/*
 * Styles the group boxes found at any depth in the window at the time of the call; boxes added
 * later are not touched.
 */
#include "group_box_style.h"

#include <QGroupBox>

void PutCaptionsOnFrameLines(QWidget* window) {
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        group->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid #b0b0b0; border-radius: 2px; margin-top: 6px; }"
                                            " QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0 1px; }"));
    }
}
