/*
 * Makes a TShape known to screen readers as a separator without any text, through a factory that
 * Qt asks for accessible objects.
 */
#include "ui/shape.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class TShapeAccessible : public QAccessibleWidget {
public:
    explicit TShapeAccessible(QWidget* shape) : QAccessibleWidget(shape, QAccessible::Separator) {}
    // No name of the group around it, no description.
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* ShapeAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("TShape") && object && object->isWidgetType())
        return new TShapeAccessible(static_cast<QWidget*>(object));
    // Null tells Qt that this factory has nothing for the class.
    return nullptr;
}

}  // namespace

TShape::TShape(QWidget* parent) : QFrame(parent) {
    // The static's initialiser runs once, so many shapes still install one factory.
    static const bool installed = (QAccessible::installFactory(ShapeAccessible), true);
    (void)installed;
}
