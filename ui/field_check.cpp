#include "ui/field_check.h"

#include <QMessageBox>

#include "platform/text_codec.h"
#include "store/record_line.h"

namespace {
const QString kErrorCaption = QStringLiteral("Error");
}

bool HoldsUnstorableCharacter(const QString& text) {
    return !FitsInRecordLine(ToStoreText(text));
}

std::optional<QString> UnstorableFieldMessage(const std::vector<TypedField>& fields) {
    for (const TypedField& field : fields)
        if (HoldsUnstorableCharacter(field.text))
            return QStringLiteral("The %1 must not contain the character \"|\" or a line break.").arg(field.name);
    return std::nullopt;
}

void ShowRefusal(QWidget* dialog, const QString& text) {
    QMessageBox::warning(dialog, kErrorCaption, text);
}

bool RefuseUnstorableFields(QWidget* dialog, const std::vector<TypedField>& fields) {
    const std::optional<QString> message = UnstorableFieldMessage(fields);
    if (!message) return false;
    ShowRefusal(dialog, *message);
    return true;
}

bool CheckSiteInput(QWidget* dialog, const QString& name, const QString& userName, const QString& password) {
    if (!name.isEmpty() && !userName.isEmpty() && !password.isEmpty()) return true;
    ShowRefusal(dialog, QStringLiteral("Insufficent data entered. Please fill the needed data."));
    return false;
}
