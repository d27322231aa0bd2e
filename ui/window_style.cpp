/*
 * Gives the windows their common font, frame, size and place, and adjusts controls found inside
 * them. MakeToolWindow ties the window parts together: it fixes the size, then attaches helper
 * objects that watch the window through event filters. One helper centres the window at each
 * showing and records the owner's frame and place when the owner hides; the other undoes
 * maximising on Wayland. The two share nothing but the window, while centring reads the recorded
 * values back from properties on the owner.
 */
#include "ui/window_style.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMargins>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>
#include <limits>

#include "platform/window_platform.h"

QIcon ProgramIcon() {
    return QIcon(QStringLiteral(":/icons/corvalen.svg"));
}

void OpenPopup(QWidget* control, QMenu* menu) {
    const bool buttonControl = qobject_cast<QPushButton*>(control) || qobject_cast<QCheckBox*>(control) ||
                               qobject_cast<QRadioButton*>(control);
    // The point just below the control's bottom edge. popup() returns at once, so the choice
    // arrives through the menu's signals.
    if (buttonControl) menu->popup(control->mapToGlobal(QPoint(0, control->height())));
    else menu->popup(QCursor::pos());
}

QFont ProgramFont(int pixelHeight, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("sans-serif")});
    // Pixels rather than points keep the text in proportion to windows whose sizes are also given
    // in pixels.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void MakeToolWindow(QWidget* window, int clientWidth, int clientHeight) {
    // Replaces all earlier flags and hides a window that is already visible, so call this before
    // showing it.
    window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    // Has to precede SurviveMaximise, which raises the maximum size again on Wayland; in the
    // reverse order the fixed size would win.
    window->setFixedSize(clientWidth, clientHeight);
    SurviveMaximise(window);
    KeepCentredOnOwner(window);
}

void PutCaptionsOnFrameLines(QWidget* window) {
    // The top margin leaves room for the caption, and the caption's background hides the stretch
    // of frame line behind it.
    static const QString style = QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        " QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px;"
        " padding: 0px 1px; background-color: palette(window); }");
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) group->setStyleSheet(style);
}

namespace {
// Kept on a window when it hides: its frame and its place on the screen,
// which the window system no longer reports the same way afterwards.
constexpr const char* kFrameWhenHidden = "frameMarginsWhenHidden";
constexpr const char* kPlaceWhenHidden = "placeWhenHidden";

// The kept place counts only while the window is hidden; a visible window may have moved since, so
// its live geometry is used.
QRect ClientPlace(const QWidget* window) {
    if (const QVariant kept = window->property(kPlaceWhenHidden); !window->isVisible() && kept.isValid())
        return kept.toRect();
    return window->geometry();
}

// The frame as the window system reports it now, or else as it was when the
// window was last hidden.
QMargins FrameMargins(const QWidget* window) {
    // All-zero margins are taken as not yet known, so the search goes on to the next source.
    if (const QWindow* handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    if (const QVariant kept = window->property(kFrameWhenHidden); !window->isVisible() && kept.isValid())
        return kept.value<QMargins>();
    // Last resort: the difference between outer and inner rectangle. When both are equal the
    // result is null, which callers read as unknown.
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}
}  // namespace

void CentreOnWindow(QWidget* window, const QWidget* over) {
    QMargins margins = FrameMargins(window);
    if (margins.isNull()) margins = FrameMargins(over);
    // Example: with margins of 4 left, right and bottom and 30 on top, a 473 x 147 window has a
    // 481 x 181 frame. Over an 800 x 600 client area at (100, 100) with the same margins, the
    // centre is (499, 386), so the frame starts at (259, 296) and the client area at (263, 326).
    QRect frame(QPoint(), window->size().grownBy(margins));
    frame.moveCenter(ClientPlace(over).marginsAdded(FrameMargins(over)).center());
    // The client area's own place: the window manager keeps it where it is put.
    window->setGeometry(QRect(frame.topLeft() + QPoint(margins.left(), margins.top()), window->size()));
}

namespace {
class TCentreOnOwner : public QObject {
public:
    explicit TCentreOnOwner(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        // The owner may be hidden when this window shows (the main window
        // behind the compact panel): it keeps its frame for then.
        if (QWidget* owner = Owner()) owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QWidget* owner = Owner();
        if (!owner) return false;
        // Null margins are not stored, so an earlier known frame is not overwritten by an unknown
        // one.
        if (watched == owner && event->type() == QEvent::Hide) {
            if (const QWindow* handle = owner->windowHandle(); handle && !handle->frameMargins().isNull())
                owner->setProperty(kFrameWhenHidden, QVariant::fromValue(handle->frameMargins()));
            owner->setProperty(kPlaceWhenHidden, owner->geometry());
        } else if (watched == window_ && event->type() == QEvent::Show && !event->spontaneous()) {
            // Must be read before centring: it decides whether a second pass is needed once the
            // real frame is known.
            frameGuessed_ = FrameMargins(window_).isNull();
            CentreOnWindow(window_, owner);
            // Once on the screen, the window manager's frame is known.
            if (frameGuessed_ && window_->windowHandle()) window_->windowHandle()->installEventFilter(this);
        } else if (watched == window_->windowHandle() && event->type() == QEvent::Expose && frameGuessed_ &&
                   !FrameMargins(window_).isNull()) {
            // Cleared and unhooked before moving, so the correction happens once per guess and
            // later expose events do not pull back a window the user has dragged.
            frameGuessed_ = false;
            window_->windowHandle()->removeEventFilter(this);
            CentreOnWindow(window_, owner);
        }
        // Events are only observed; false lets them go on to their receiver.
        return false;
    }

private:
    QWidget* Owner() const { return window_->parentWidget() ? window_->parentWidget()->window() : nullptr; }

    QWidget* window_;
    bool frameGuessed_ = false;
};
}  // namespace

// The helper becomes a QObject child of the window and is deleted with it.
void KeepCentredOnOwner(QWidget* window) {
    new TCentreOnOwner(window);
}

// Reads the hints as they are now, so call it after the tool tips are set. Buttons with text keep
// their own name.
void NameButtonsByTheirHints(QWidget* window) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() && !button->toolTip().isEmpty()) button->setAccessibleName(button->toolTip());
    }
}

namespace {
class TMaximiseUndoer : public QObject {
public:
    explicit TMaximiseUndoer(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Undoing the state raises another WindowStateChange, but by then the maximised bit is
        // gone, so this does not loop.
        if (watched == window_ && event->type() == QEvent::WindowStateChange &&
            (window_->windowState() & Qt::WindowMaximized)) {
            // The zero timer waits until the current state change has been handled. With the
            // window as context, the call is dropped if the window is destroyed first.
            QTimer::singleShot(0, window_, [window = window_] {
                // Clears the maximised bit alone; other states, such as minimised, stay.
                window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
            });
        }
        return false;
    }

private:
    QWidget* window_;
};
}  // namespace

void SurviveMaximise(QWidget* window) {
    if (!RunsOnWayland()) return;
    // Only the maximum is lifted. The minimum from setFixedSize stays, so the window can grow but
    // not shrink.
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    new TMaximiseUndoer(window);
}

// Covers the line edits that exist at the time of the call; later ones keep Qt's default limit.
void LiftTextLimits(QWidget* window) {
    // A line edit keeps at most 32767 characters unless told otherwise.
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) edit->setMaxLength(std::numeric_limits<int>::max());
}
