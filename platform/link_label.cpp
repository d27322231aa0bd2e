#include "platform/link_label.h"

#include <QMouseEvent>

#include "platform/shell_open.h"

TLnkLabel::TLnkLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(false);  // whatever is behind shows through
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    PaintText(leaveColor_);
}

void TLnkLabel::setCaption(const QString& caption) {
    setText(caption);
}

void TLnkLabel::setLeaveFontColor(const QColor& color) {
    leaveColor_ = color;
    if (!underMouse()) PaintText(leaveColor_);
}

QColor TLnkLabel::FontColor() const {
    return palette().color(QPalette::WindowText);
}

void TLnkLabel::enterEvent(QEnterEvent* event) {
    PaintText(enterColor_);
    QLabel::enterEvent(event);
}

void TLnkLabel::leaveEvent(QEvent* event) {
    PaintText(leaveColor_);
    QLabel::leaveEvent(event);
}

void TLnkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    QLabel::mousePressEvent(event);
}

// The second press of a double click opens nothing: one click, one opening.
void TLnkLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

// A click is a left press and release on the label; letting go elsewhere
// takes the click back, as with a button.
void TLnkLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click) OpenLink();
}

void TLnkLabel::OpenLink() {
    ShellOpen(link_);
    // The new leave colour shows once the mouse leaves the label.
    leaveColor_ = visitedColor_;
}

void TLnkLabel::PaintText(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}
