/*
 * Checks typed text against the store's rules and shows a refusal as a warning box. Dialogs either
 * pass loose fields to RefuseUnstorableFields, which returns true when it refused, or a whole site
 * to CheckSite, which returns true when the site passed.
 */
#include "ui/field_check.h"

#include <QMessageBox>

#include "platform/text_codec.h"
#include "store/record_line.h"
#include "store/site_check.h"

namespace {
const QString kErrorCaption = QStringLiteral("Error");
}

bool HoldsUnstorableCharacter(const QString& text) {
    // The text is tested in its store form, since that is what has to fit in a record line.
    return !FitsInRecordLine(ToStoreText(text));
}

std::optional<QString> UnstorableFieldMessage(const std::vector<TypedField>& fields) {
    // Fields are tried in the order given, so with two bad fields only the earlier one is named.
    for (const TypedField& field : fields)
        if (HoldsUnstorableCharacter(field.text))
            return QString::fromStdString(UnstorableFieldText(field.name.toStdString()));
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

bool CheckSite(QWidget* dialog, const SiteEntry& site, const SiteFieldLabels& labels) {
    const std::optional<SiteRefusal> refusal = ValidateSite(site);
    if (!refusal) return true;
    if (refusal->kind == SiteRefusal::Kind::Incomplete) {
        ShowRefusal(dialog, QStringLiteral("Insufficent data entered. Please fill the needed data."));
        return false;
    }
    const QString* label = nullptr;
    // The message uses the dialog's own wording: a fault in Email with labels.email set to "Mail"
    // is reported under "Mail".
    switch (refusal->field) {
        case EnteredField::Name: label = &labels.name; break;
        case EnteredField::Address: label = &labels.address; break;
        case EnteredField::UserName: label = &labels.userName; break;
        case EnteredField::Email: label = &labels.email; break;
        case EnteredField::Password: label = &labels.password; break;
    }
    ShowRefusal(dialog, QString::fromStdString(RefusalText(*refusal, label->toStdString())));
    return false;
}
