#include "window_style.h"

#include <QGroupBox>
#include <QLineEdit>
#include <limits>

QFont ProgramFont(int pixelHeight, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("sans-serif")});
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void MakeToolWindow(QWidget* window, int clientWidth, int clientHeight) {
    window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(clientWidth, clientHeight);
}

void PutCaptionsOnFrameLines(QWidget* window) {
    static const QString style = QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        " QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px;"
        " padding: 0px 1px; background-color: palette(window); }");
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) group->setStyleSheet(style);
}

void LiftTextLimits(QWidget* window) {
    // A line edit keeps at most 32767 characters unless told otherwise.
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) edit->setMaxLength(std::numeric_limits<int>::max());
}
