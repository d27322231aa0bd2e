#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>

void SetClipboardText(const QString& text, ClipboardKind kind) {
    auto* data = new QMimeData;
    data->setText(text);
    if (kind == ClipboardKind::Secret) data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    QGuiApplication::clipboard()->setMimeData(data);
}

void KeepOutOfPrimarySelection(QLineEdit* field) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection()) return;
    // The field offers its selected text as soon as it is selected, and this
    // runs at once, before any other program can ask for it: it is withdrawn.
    QObject::connect(clipboard, &QClipboard::selectionChanged, field, [field, clipboard] {
        if (!clipboard->ownsSelection() || !field->hasSelectedText()) return;
        const QMimeData* offered = clipboard->mimeData(QClipboard::Selection);
        if (offered && offered->text() == field->selectedText()) clipboard->clear(QClipboard::Selection);
    });
}
