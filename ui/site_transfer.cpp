/*
 * Runs the dialogs that bring sites in from a CSV file and write them out to one. Import reads and
 * parses the whole file, asks with the counts in view, and only then touches the store. Export
 * asks for the master password if there is one, then shows a warning, then asks for the file, and
 * writes last. Giving up at any question leaves the store and the disk as they were.
 */
#include "ui/site_transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <string>

#include "store/csv_export.h"
#include "store/csv_import.h"
#include "store/line_file.h"
#include "store/safe_write.h"
#include "store/sitestore.h"
#include "store/vault_file.h"
#include "ui/message_box.h"
#include "ui/secret_text.h"

namespace {

const QString kImportCaption = QStringLiteral("Import Sites");
const QString kExportCaption = QStringLiteral("Export Sites");
// Rows left out are listed up to this many; the rest are counted.
constexpr std::size_t kListedRows = 10;

// The folder of the last file chosen in this run; empty before the first.
QString& LastFolder() {
    // One string for the whole run, shared by import and export, so each starts where the other
    // left off.
    static QString folder;
    return folder;
}

// The file the user chose, empty when the dialog was cancelled. Qt's own
// dialog, the same on every desktop. It starts in the folder used last, or
// in the user's home, never in the program's folder with the data files.
QString ChooseFile(QWidget* owner, QFileDialog::AcceptMode mode, const QString& caption) {
    QFileDialog dialog(owner, caption);
    dialog.setObjectName(mode == QFileDialog::AcceptOpen ? QStringLiteral("ImportFile") : QStringLiteral("ExportFile"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")});
    const QString& last = LastFolder();
    // The folder may have been removed since it was used, so it is checked again each time.
    dialog.setDirectory(!last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath());
    if (mode == QFileDialog::AcceptSave) {
        // Added to a name typed without a suffix: "sites" becomes "sites.csv".
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        dialog.selectFile(QStringLiteral("corvalen-sites.csv"));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString file = dialog.selectedFiles().first();
    // Reached only when a file was accepted; a cancelled dialog leaves the remembered folder
    // alone.
    LastFolder() = QFileInfo(file).absolutePath();
    return file;
}

// The plural is made by adding an "s", so word must be one that takes it: "1 row", "0 rows", "12
// rows".
QString Count(std::size_t count, const char* word) {
    return QStringLiteral("%1 %2%3").arg(count).arg(QString::fromUtf8(word)).arg(count == 1 ? "" : "s");
}

// Text to append to a message, starting with its own blank line, or nothing when no row was
// skipped. With 12 skipped rows it lists ten with line and reason, then says "and 2 more."
QString LeftOutRows(const std::vector<SkippedCsvRow>& skipped) {
    if (skipped.empty()) return {};
    QString text = QStringLiteral("\n\n%1 left out:").arg(Count(skipped.size(), "row"));
    for (std::size_t k = 0; k < skipped.size() && k < kListedRows; ++k)
        text += QStringLiteral("\nline %1: %2").arg(skipped[k].line).arg(QString::fromStdString(skipped[k].reason));
    if (skipped.size() > kListedRows) text += QStringLiteral("\nand %1 more.").arg(skipped.size() - kListedRows);
    return text;
}

// With a master password on, the one who exports must know it: the export
// holds every password in the clear. True when it was given rightly.
bool MasterPasswordGivenAgain(QWidget* owner, const SiteStore& store) {
    // Without a master password there is nothing to ask, and the export goes on.
    if (!store.HasVault()) return true;
    QInputDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("ExportMasterPassword"));
    dialog.setWindowTitle(kExportCaption);
    dialog.setLabelText(QStringLiteral("Master password:"));
    dialog.setTextEchoMode(QLineEdit::Password);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The temporary string picks the TypedSecret constructor that overwrites its source; the bytes
    // taken are wiped when this function returns.
    const TypedSecret typed(dialog.textValue());
    // The dialog's own edit field still holds the typed text, so it is emptied before the check,
    // whichever way that ends.
    for (QLineEdit* field : dialog.findChildren<QLineEdit*>()) WipeLineEdit(field);
    // One try for each export: a wrong password shows the message and ends it, and the user has to
    // start again.
    if (store.IsMasterPassword(typed.Bytes())) return true;
    ShowMessage(owner, QMessageBox::Warning, kExportCaption, QString::fromLatin1(kWrongMasterPassword));
    return false;
}

}  // namespace

// Returns true only once sites were added; a cancel, an unreadable file, an export without usable
// sites and a "No" all return false with the store unchanged.
bool ImportSitesFromCsv(QWidget* owner, SiteStore& store) {
    const QString file = ChooseFile(owner, QFileDialog::AcceptOpen, kImportCaption);
    if (file.isEmpty()) return false;
    CsvSiteImport import;
    // Reading and parsing share this block, so a StoreError from either is shown in the same way.
    try {
        import = ReadCsvSiteImport(ReadWholeFile(QFile::encodeName(file).toStdString()));
    } catch (const StoreError& error) {
        ShowMessage(owner, QMessageBox::Warning, kImportCaption, QString::fromStdString(error.what()));
        return false;
    }
    const QString kind = QString::fromUtf8(CsvExportKindName(import.kind).data());
    // The skipped rows are listed here too, as they may be the reason why nothing is left to
    // import.
    if (import.sites.empty()) {
        ShowMessage(owner, QMessageBox::Warning, kImportCaption,
                    QStringLiteral("This %1 export holds no site that can be imported.").arg(kind) +
                        LeftOutRows(import.skipped));
        return false;
    }
    // Both values go into one arg() call, which fills the places in a single pass; the left-out
    // rows are joined on afterwards, so a "%1" in a reason stays as it is.
    const QString question =
        QStringLiteral("Import %1 from this %2 export?").arg(Count(import.sites.size(), "site"), kind) +
        LeftOutRows(import.skipped);
    if (ShowMessage(owner, QMessageBox::Question, kImportCaption, question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return false;
    // Outside the try block: a StoreError thrown here goes on to the caller, and the message of
    // success is not shown.
    store.AddSites(import.sites);
    ShowMessage(owner, QMessageBox::Information, kImportCaption,
                QStringLiteral("%1 imported.").arg(Count(import.sites.size(), "site")));
    return true;
}

void ExportSitesToCsv(QWidget* owner, const SiteStore& store) {
    if (!MasterPasswordGivenAgain(owner, store)) return;
    const QString warning = QStringLiteral(
        "The export file will hold every password in the clear: anyone who can read it can read your passwords. "
        "Corvalen makes it readable by you alone; keep it safe and delete it once it has been imported.");
    if (ShowMessage(owner, QMessageBox::Warning, kExportCaption, warning, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    const QString file = ChooseFile(owner, QFileDialog::AcceptSave, kExportCaption);
    if (file.isEmpty()) return;
    // The lines and the coded passwords are read from the store only now, after the last question.
    // An exception here also goes to the caller.
    WritePrivateFile(QFile::encodeName(file).toStdString(), SitesAsCsv(store.SiteLines(), store.CodedPasswords()));
    // The file name is filled in by the same arg() call as the count, so a name holding "%1" is
    // shown unchanged.
    ShowMessage(owner, QMessageBox::Information, kExportCaption,
                QStringLiteral("%1 exported to %2.").arg(Count(store.SiteLines().size(), "site"), file));
}
