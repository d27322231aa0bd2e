#include "ui/ovix_unit_search.h"

#include "platform/error_report.h"
#include "platform/text_codec.h"
#include "ui/key_preview.h"
#include "ui/window_style.h"
#include "ui_ovix_unit_search.h"

namespace {

// MS Sans Serif where the machine has it, otherwise the program's own font.
QFont SearchFont() {
    QFont font = ProgramFont(11);
    font.setFamilies(QStringList{QStringLiteral("MS Sans Serif")} + font.families());
    return font;
}

}  // namespace

TovixSearch::TovixSearch(SearchSites searchSites, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TovixSearch>()), searchSites_(std::move(searchSites)) {
    ui->setupUi(this);
    setFont(SearchFont());
    MakeToolWindow(this, 280, 156);
    PutCaptionsOnFrameLines(this);
    LiftTextLimits(this);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(ui->SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    new TKeyPreview(this, [this](int key) { FormKeyDown(key); });
}

TovixSearch::~TovixSearch() = default;

void TovixSearch::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) reject();
    else if (key == Qt::Key_Return || key == Qt::Key_Enter) SpeedButton1Click();
}

void TovixSearch::SpeedButton1Click() {
    Guarded([this] {
        // Sites written on Windows keep their text as Windows-1252: the typed
        // text is looked for in both forms, so the search finds what the list shows.
        const QString typed = ui->Edit1->text();
        searchSites_({ToStoreText(typed), ToWindowsText(typed), ui->CheckBox1->isChecked(), ui->CheckBox2->isChecked(),
                      ui->CheckBox3->isChecked(), ui->CheckBox5->isChecked()});
        accept();
    });
}

void TovixSearch::SpeedButton2Click() {
    reject();
}
