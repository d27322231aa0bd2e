#include "ui/link_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "platform/shell_open.h"

namespace {

// A link to screen readers: named by the address it shows, opened by its action.
class TLinkAccessible : public QAccessibleWidget {
public:
    explicit TLinkAccessible(TLnkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return Label()->text();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction()) Label()->OpenLink();
        else QAccessibleWidget::doAction(action);
    }

private:
    TLnkLabel* Label() const { return static_cast<TLnkLabel*>(widget()); }
};

QAccessibleInterface* LinkAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("TLnkLabel") && object && object->isWidgetType())
        return new TLinkAccessible(static_cast<TLnkLabel*>(object));
    return nullptr;
}

}  // namespace

TLnkLabel::TLnkLabel(QWidget* parent) : QLabel(parent) {
    static const bool installed = (QAccessible::installFactory(LinkAccessible), true);
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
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

void TLnkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            event->accept();
            OpenLink();
            return;
        default:
            QLabel::keyPressEvent(event);
    }
}

void TLnkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    // The keyboard's place shows as the usual dotted frame.
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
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
