/*
 * Runs a narrow panel with the list of sites on top and the chosen site's details below. Selecting
 * a row leads to ListBox1Click, which looks the site up in the store, keeps it in shown_ and
 * rewrites the detail list. The copy and open commands read shown_ rather than the visible lines,
 * so they act on the site loaded last, whatever the list shows. Button and menu commands run
 * through Guarded. The rows come from a model the main window fills, so it needs them before the
 * panel is shown for a first site to appear.
 */
#include "ui/ovix_uni_small.h"

#include <QKeyEvent>
#include <QMenu>
#include <QStyledItemDelegate>

#include "platform/clipboard.h"
#include "platform/clipboard_guard.h"
#include "platform/error_report.h"
#include "platform/shell_open.h"
#include "platform/text_codec.h"
#include "ui/compact_site_model.h"
#include "ui/secret_text.h"
#include "ui/shown_text.h"
#include "ui/window_style.h"
#include "ui_ovix_uni_small.h"

namespace {
constexpr int kClientWidth = 167;
// At this height the five detail lines take 60 of the 64 pixels that resizeEvent gives their list.
constexpr int kLineHeight = 12;

// Lays the lines of a list out kLineHeight pixels apart, whatever the font's own height.
class TLineHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The width still comes from the base class; only the height is replaced.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kLineHeight};
    }
};

// The smallest height, and the one for which the coordinates in resizeEvent are written.
constexpr int kClientHeight = 205;
}  // namespace

TovixSmall::TovixSmall(const SiteStore& store, CompactSiteModel* sites, TClipboardGuard& clipboard, QWidget* parent)
    : QDialog(parent), store_(store), sites_(sites), clipboard_(clipboard), ui_(std::make_unique<Ui::TovixSmall>()) {
    ui_->setupUi(this);
    // This replaces all window flags at once. CustomizeWindowHint turns the default title bar
    // buttons off, so the ones wanted must be named here.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(ProgramFont());
    setWindowIcon(ProgramIcon());
    // Minimum and maximum width are equal, so the user can change only the height.
    setMinimumSize(kClientWidth, kClientHeight);
    setMaximumWidth(kClientWidth);
    SurviveMaximise(this);
    resize(kClientWidth, kClientHeight);
    // Centred over the main window, which is hidden by then but keeps its place.
    KeepCentredOnOwner(this);

    const QFont listFont = ProgramFont(9);
    for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(ui_->ListBox1),
                                    static_cast<QAbstractItemView*>(ui_->ListBox2)}) {
        list->setFont(listFont);
        // A view does not take ownership of its delegate, so the list is made its parent. Each
        // list gets its own, as Qt delegates should not be shared between views.
        list->setItemDelegate(new TLineHeightDelegate(list));
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    ui_->ListBox1->setUniformItemSizes(true);
    ui_->ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_->ListBox1->setContextMenuPolicy(Qt::NoContextMenu);
    ui_->ListBox2->setUniformItemSizes(true);
    ui_->ListBox2->setSelectionMode(QAbstractItemView::SingleSelection);
    // The main window fills this list with its own.
    ui_->ListBox1->setModel(sites_);
    setTabOrder(ui_->ListBox1, ui_->ListBox2);
    ui_->ListBox1->setFocus();

    ui_->SpeedButton3->setIcon(QIcon(QStringLiteral(":/small/monitor.svg")));
    ui_->SpeedButton1->setIcon(QIcon(QStringLiteral(":/small/clipboard.svg")));
    ui_->SpeedButton2->setIcon(QIcon(QStringLiteral(":/small/door.svg")));
    // The buttons show no hint; screen readers still say what each one does.
    ui_->SpeedButton3->setAccessibleName(QStringLiteral("Show Full"));
    ui_->SpeedButton1->setAccessibleName(QStringLiteral("Copy Data"));
    ui_->SpeedButton2->setAccessibleName(QStringLiteral("Close Program"));
    ui_->ListBox1->setAccessibleName(QStringLiteral("Web Sites"));
    ui_->ListBox2->setAccessibleName(QStringLiteral("Web Site View"));

    BuildMenu();
    // Turns a handler into a slot that runs it through Guarded. The member pointer is captured by
    // value, because the slot outlives this constructor.
    const auto command = [this](void (TovixSmall::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(ui_->SpeedButton3, &QAbstractButton::clicked, this, command(&TovixSmall::SpeedButton3Click));
    connect(ui_->SpeedButton1, &QAbstractButton::clicked, this, command(&TovixSmall::SpeedButton1Click));
    connect(ui_->SpeedButton2, &QAbstractButton::clicked, this, command(&TovixSmall::SpeedButton2Click));
    // setModel gave the list a new selection model, so this connection has to come after it.
    // Another setModel later would leave the handler connected to the old one.
    if (QItemSelectionModel* selection = ui_->ListBox1->selectionModel()) {
        connect(selection, &QItemSelectionModel::selectionChanged, this, command(&TovixSmall::ListBox1Click));
    }
    // A right click on the clipboard button or the detail list opens the same copy menu. The
    // signal's own position is relative to the control, so the global cursor position is used
    // instead.
    for (QWidget* control : {static_cast<QWidget*>(ui_->SpeedButton1), static_cast<QWidget*>(ui_->ListBox2)}) {
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(control, &QWidget::customContextMenuRequested, this,
                [this] { popupSmall_->popup(QCursor::pos()); });
    }
}

// Defaulted here because unique_ptr needs the complete Ui::TovixSmall to delete it, and the header
// only declares that class.
TovixSmall::~TovixSmall() = default;

void TovixSmall::BuildMenu() {
    popupSmall_ = new QMenu(this);
    popupSmall_->setObjectName(QStringLiteral("popupSmall"));
    // Adds one entry: name becomes the action's object name, caption is what the user reads.
    const auto item = [this](const char* name, const char* caption, void (TovixSmall::*handler)()) {
        QAction* action = popupSmall_->addAction(QString::fromLatin1(caption));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    item("CopyUserName1", "Copy UserName", &TovixSmall::CopyUserName1Click);
    item("CopyPassword1", "Copy Password", &TovixSmall::CopyPassword1Click);
    item("CopyEmail1", "Copy Email", &TovixSmall::CopyEmail1Click);
    item("CopyWebSite1", "Copy WebSite", &TovixSmall::CopyWebSite1Click);
    popupSmall_->addSeparator()->setObjectName(QStringLiteral("N1"));
    item("GotoWebSite1", "Go to WebSite", &TovixSmall::GotoWebSite1Click);
}

// The panel is made visible before FormShow runs, so whoever receives Opened finds it on the
// screen. A second show while it is already visible goes straight to QDialog and leaves the
// selection alone.
void TovixSmall::setVisible(bool visible) {
    if (visible && !isVisible()) {
        QDialog::setVisible(true);
        Guarded([this] { FormShow(); });
        return;
    }
    QDialog::setVisible(visible);
}

void TovixSmall::FormShow() {
    if (sites_->rowCount() > 0) {
        ui_->ListBox1->selectionModel()->setCurrentIndex(sites_->index(0, 0), QItemSelectionModel::ClearAndSelect);
        // Called outright, because selectionChanged stays silent when the first row was selected
        // already, and its details may have changed since. With no rows the details are left as
        // they are, and Opened is still emitted.
        ListBox1Click();
    }
    emit Opened();
}

void TovixSmall::ListBox1Click() {
    const QModelIndexList selected = ui_->ListBox1->selectionModel()->selectedIndexes();
    // With nothing selected, or a site the store no longer finds, the panel keeps the details it
    // had.
    if (selected.isEmpty()) return;
    std::optional<SiteDetails> site = DetailsOf(store_, sites_->NumberAt(selected.first().row()));
    if (!site) return;
    // The site address is kept here but has no line of its own; the "Web:" line shows the name.
    shown_ = std::move(*site);
    ui_->ListBox2->clear();
    // Each line shows the start of a long text; the copy commands take all of it.
    for (const QString& line : {QStringLiteral("Web: ") + StoreText(shown_.siteName),
                                QStringLiteral("User: ") + StoreText(shown_.userName),
                                QStringLiteral("Pass: ") + StoreText(shown_.password),
                                QStringLiteral("Mail: ") + StoreText(shown_.email),
                                QStringLiteral("Subscribed: ") + QString::fromLatin1(SubscribedText(shown_.subscribed))})
        ui_->ListBox2->addItem(OneLine(Shown(line)));
}

std::optional<std::string> TovixSmall::SelectedNumber() const {
    const QModelIndexList selected = ui_->ListBox1->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return std::nullopt;
    return sites_->NumberAt(selected.first().row());
}

void TovixSmall::SelectSite(const std::optional<std::string>& number) {
    if (sites_->rowCount() == 0) return;
    int entry = 0;
    // Without a number the loop does not run at all. With entries numbered 7, 3 and 9, a wanted 3
    // gives entry 1, while a wanted 5 finds nothing and leaves entry 0.
    for (int row = 0; number && row < sites_->rowCount(); ++row) {
        if (sites_->NumberAt(row) == *number) {
            entry = row;
            break;
        }
    }
    const QModelIndex index = sites_->index(entry, 0);
    ui_->ListBox1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    ui_->ListBox1->scrollTo(index);
    // Loads the details even if the same row stayed selected, as after a refill with changed
    // texts.
    ListBox1Click();
}

// The selection in the site list is not touched; the next ListBox1Click with a selected row loads
// a site again.
void TovixSmall::ClearSite() {
    WipeSiteDetails(shown_);
    for (int line = 0; line < ui_->ListBox2->count(); ++line) {
        QString text = ui_->ListBox2->item(line)->text();
        WipeQString(text);
    }
    ui_->ListBox2->clear();
}

// Read back from the list, so these are the texts after Shown and OneLine, not the stored ones.
QStringList TovixSmall::DetailLines() const {
    QStringList lines;
    for (int i = 0; i < ui_->ListBox2->count(); ++i) lines << ui_->ListBox2->item(i)->text();
    return lines;
}

void TovixSmall::CopyUserName1Click() { SetClipboardText(StoreText(shown_.userName)); }
// Only the password goes through the clipboard guard; the other three texts are put on the
// clipboard directly.
void TovixSmall::CopyPassword1Click() { clipboard_.CopyPassword(StoreText(shown_.password)); }
void TovixSmall::CopyEmail1Click() { SetClipboardText(StoreText(shown_.email)); }
void TovixSmall::CopyWebSite1Click() { SetClipboardText(StoreText(shown_.siteAddress)); }
void TovixSmall::GotoWebSite1Click() { ShellOpen(StoreText(shown_.siteAddress)); }

void TovixSmall::SpeedButton1Click() { OpenPopup(this, popupSmall_); }
// Once the panel has closed, TovixMain::ToolButton1Click continues and shows the main window,
// unless that is visible already or the program is ending.
void TovixSmall::SpeedButton3Click() { close(); }

// The panel does not close itself here; TovixMain::EndProgram, connected to this signal, hides it.
void TovixSmall::SpeedButton2Click() { emit EndProgramRequested(); }

void TovixSmall::keyPressEvent(QKeyEvent* event) {
    // The panel handles no keys: Esc does not close it.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own handler would reject the dialog on Esc, so the event must not reach it.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TovixSmall::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Only the site list grows; the rest keeps its distance from the bottom.
    const int grown = height() - kClientHeight;
    // At a height of 255, grown is 50: the site list becomes 158 high, the detail list starts at
    // 160 and the buttons at 224. The minimum height set in the constructor keeps grown from going
    // below zero.
    ui_->ListBox1->setGeometry(1, 1, 165, 108 + grown);
    ui_->ListBox2->setGeometry(1, 110 + grown, 165, 64);
    ui_->SpeedButton3->move(2, 174 + grown);
    ui_->SpeedButton1->move(28, 174 + grown);
    ui_->SpeedButton2->move(140, 174 + grown);
}
