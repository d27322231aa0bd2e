#include "ui/label_fit.h"

void FitLabelToText(QLabel* label) {
    const QSize needed = label->sizeHint();
    QRect box = label->geometry();
    const int width = std::max(box.width(), needed.width());
    const int grow = width - box.width();
    const Qt::Alignment align = label->alignment();
    if (align & Qt::AlignRight) box.moveLeft(box.left() - grow);
    else if (align & Qt::AlignHCenter) box.moveLeft(box.left() - grow / 2);
    box.setWidth(width);
    box.setHeight(std::max(box.height(), needed.height()));
    label->setGeometry(box);
}
