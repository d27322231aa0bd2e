#include "ui/label_fit.h"

#include "ui/shown_text.h"

namespace {
// Room kept free at the left of a text that fills its label, so that it
// never touches a caption beside it.
constexpr int kClearance = 6;
}  // namespace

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

void ShowElided(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    const QString whole = Shown(text);
    const QString line = OneLine(whole);
    const QFontMetrics metrics = label->fontMetrics();
    const int room = label->contentsRect().width() - kClearance;
    if (metrics.horizontalAdvance(line) <= room) {
        label->setText(line);
        label->setToolTip(QString());
        label->setAccessibleDescription(QString());
        return;
    }
    label->setText(metrics.elidedText(line, Qt::ElideRight, room));
    // Escaped, so that a text that looks like markup shows as it is; its line
    // breaks are kept.
    label->setToolTip(QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(whole.toHtmlEscaped()));
    label->setAccessibleDescription(whole);
}
