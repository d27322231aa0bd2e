// The pictures of the information windows, drawn as SVG and rendered at the
// size of the control that shows them.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

inline const QString kSplashPicture = QStringLiteral(":/info/splash.svg");
inline const QString kAboutPicture = QStringLiteral(":/info/about.svg");

// A null pixmap when the picture cannot be read.
QPixmap RenderInfoPicture(const QString& resource, QSize size, qreal pixelRatio);
