#include "window_style.h"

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
