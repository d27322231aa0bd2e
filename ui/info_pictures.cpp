/*
 * Renders an SVG resource into a transparent pixmap at the screen's pixel density.
 */
#include "ui/info_pictures.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap RenderInfoPicture(const QString& resource, QSize size, qreal pixelRatio) {
    QSvgRenderer renderer(resource);
    if (!renderer.isValid()) return {};
    // A 100x50 size at ratio 2 gets 200x100 pixels, while painting still uses 100x50 units.
    QPixmap picture(size * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return picture;
}
