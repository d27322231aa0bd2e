#include "ui/secret_text.h"

#include <QByteArray>
#include <QLabel>
#include <QLineEdit>

#include "platform/text_wipe.h"
#include "store/secret_memory.h"
#include "store/site_details.h"

namespace {

// Same-length text of no meaning, so that a widget that keeps a drawn copy of
// its text replaces that too.
QString Filler(qsizetype length) { return QString(length, QLatin1Char('x')); }

}  // namespace

void WipeLineEdit(QLineEdit* field) {
    QString text = field->text();
    const qsizetype length = text.size();
    WipeQString(text);
    // The field draws from a copy of its text: each new text of the same
    // length is laid out in the storage the last one let go.
    for (int round = 0; round < 3 && length > 0; ++round) field->setText(Filler(length));
    field->clear();
    // Setting a text drops the undo history; clear() keeps it.
    field->setText(QString());
}

void WipeLabel(QLabel* label) {
    QString texts[] = {label->text(), label->toolTip(), label->accessibleName(), label->accessibleDescription()};
    for (QString& text : texts) WipeQString(text);
    label->clear();
    label->setToolTip(QString());
    label->setAccessibleName(QString());
    label->setAccessibleDescription(QString());
}

void WipeSiteDetails(SiteDetails& site) {
    for (std::string* text : {&site.number, &site.siteName, &site.siteAddress, &site.userName, &site.email,
                              &site.password, &site.dateAdded, &site.dateChanged})
        WipeText(*text);
    site = SiteDetails();
}

namespace {

// Written straight into bytes, which is wiped later: a moved string would
// leave its short text behind.
void TakeUtf8(const QString& text, std::string& bytes) {
    QByteArray utf8 = text.toUtf8();
    bytes.assign(utf8.constData(), std::size_t(utf8.size()));
    WipeQByteArray(utf8);
}

}  // namespace

TypedSecret::TypedSecret(const QLineEdit* field) { TakeUtf8(field->text(), bytes_); }

TypedSecret::TypedSecret(QString&& text) {
    TakeUtf8(text, bytes_);
    WipeQString(text);
}

TypedSecret::~TypedSecret() { WipeText(bytes_); }
