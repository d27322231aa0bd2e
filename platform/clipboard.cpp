#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void SetClipboardText(const QString& text, ClipboardKind kind) {
    auto* data = new QMimeData;
    data->setText(text);
    if (kind == ClipboardKind::Secret) data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    QGuiApplication::clipboard()->setMimeData(data);
}
