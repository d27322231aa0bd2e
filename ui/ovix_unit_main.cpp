#include "ui/ovix_unit_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QTimer>
#include <chrono>
#include <type_traits>

#include "lists/site_rows.h"
#include "platform/clipboard.h"
#include "platform/clipboard_guard.h"
#include "platform/error_report.h"
#include "platform/help_router.h"
#include "platform/idle_watch.h"
#include "platform/screen_lock_watch.h"
#include "platform/shell_open.h"
#include "platform/text_codec.h"
#include "platform/tray_icon.h"
#include "platform/window_platform.h"
#include "store/site_entry.h"
#include "ui/compact_site_model.h"
#include "ui/data_file_watch.h"
#include "ui/label_fit.h"
#include "ui/lock_view.h"
#include "ui/main_menus.h"
#include "ui/master_password.h"
#include "ui/secret_text.h"
#include "ui/message_box.h"
#include "ui/modal_windows.h"
#include "ui/ovix_uni_sett.h"
#include "ui/ovix_uni_small.h"
#include "ui/ovix_unit_add.h"
#include "ui/ovix_unit_edit.h"
#include "ui/ovix_unit_search.h"
#include "ui/ovix_unit_splash.h"
#include "ui/password_health_window.h"
#include "ui/shown_text.h"
#include "ui/site_list_model.h"
#include "ui/site_transfer.h"
#include "ui/unit_about.h"
#include "ui/unit_internet.h"
#include "ui/window_style.h"
#include "ui_ovix_unit_main.h"

namespace {

// The columns whose first sort would otherwise read every text: WebSite,
// Email, User Name, Password. Ranks made ahead stay with the rows (4 bytes a
// row and column). They begin a little after the fill, once the rows are on
// the screen; a step takes about kRanksAheadStep, so that a click or a key
// waits little more for it. While a window is open over this one they are
// looked at again every kRanksAheadRetry.
constexpr int kRanksAheadColumns[] = {1, 4, 2, 3};
constexpr std::chrono::milliseconds kRanksAheadStep(8);
constexpr std::chrono::milliseconds kRanksAheadDelay(100);
constexpr std::chrono::milliseconds kRanksAheadRetry(500);

QIcon Picture(const char* name) {
    return QIcon(QStringLiteral(":/main/") + QLatin1String(name) + QStringLiteral(".svg"));
}

// The hint with the key that runs the same command: "Add New Site (Ctrl+N)".
void ShowKeyInHint(QAbstractButton* button, const QKeySequence& key) {
    button->setToolTip(QStringLiteral("%1 (%2)").arg(button->toolTip(), key.toString(QKeySequence::NativeText)));
}

// A key anywhere in the window for a button's command. It works while the
// button can be clicked: not while it is disabled or hidden.
void GiveKey(QAbstractButton* button, const QKeySequence& key, const std::function<void()>& command) {
    auto* shortcut = new QShortcut(key, button);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, command);
    ShowKeyInHint(button, key);
}

// Set on a window while its modal showing runs, until exec() has returned.
constexpr const char* kModalShowingRuns = "modalShowingRuns";

}  // namespace

TovixMain::TovixMain(SiteStore& store, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TovixMain>()), store_(store) {
    ui_->setupUi(this);
    setFont(ProgramFont());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(623, 391);
    SurviveMaximise(this);
    setWindowIcon(ProgramIcon());
    PutCaptionsOnFrameLines(this);
    LoadPictures();
    NameButtonsByTheirHints(this);
    // Screen readers name each value by its caption, also while it is empty.
    for (const auto& [caption, value] :
         {std::pair{ui_->Label1, ui_->Label2}, std::pair{ui_->Label3, ui_->Label4}, std::pair{ui_->Label9, ui_->Label6},
          std::pair{ui_->Label11, ui_->Label7}, std::pair{ui_->Label5, ui_->Label10}, std::pair{ui_->Label8, ui_->Label12},
          std::pair{ui_->Label13, ui_->Label14}, std::pair{ui_->Label15, ui_->Label16}})
        caption->setBuddy(value);
    ui_->Label17->setBuddy(ui_->MasterPassword);
    BuildListView();
    BuildMenus();
    trayIcon_ = new TTrayIcon(ProgramIcon(), this);
    trayIcon_->SetPopupMenu(menus_->Tray());
    trayIcon_->SetOnClick([this] { Guarded([this] { ShowFull1Click(); }); });
    trayIcon_->WatchWindow(this);
    // The delay is looked up at each copy, so a new setting holds from the next one.
    clipboard_ = new TClipboardGuard(
        [this] { return std::chrono::milliseconds(1000LL * store_.Settings().ClearClipboardSeconds); }, this);
    // The idle time is looked up at each input, so a new setting holds from the next one.
    idleWatch_ = new TIdleWatch([this] { return std::chrono::milliseconds(60000LL * store_.Settings().LockMinutes); },
                                [this] { Guarded([this] { LockSites(); }); }, this);
    screenLockWatch_ = new TScreenLockWatch([this] { Guarded([this] { LockSites(); }); }, this);
    screenLockWatch_->ListenOnDesktop();
    ConnectCommands();
    // A dialog open over the window comes back with it, in front of it.
    KeepModalWindowsWithOwner(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TovixMain::SessionEndRequested);
    FormCreate();
    MakeWindows();

    // After a fill, the text columns' ranks are made in short steps while
    // the window is idle, so that a column's first sort finds them made.
    ranksAhead_ = new QTimer(this);
    connect(ranksAhead_, &QTimer::timeout, this, [this] { MakeRanksAhead(); });
    // Files changed by another program are read again and shown, never
    // overwritten from stale lists.
    fileWatch_ = std::make_unique<DataFileWatch>(
        store_, DataFileWatch::Window{
                    .ending = [this] { return ending_; },
                    .busy =
                        [this] {
                            const QWidget* modal = QApplication::activeModalWidget();
                            return modal && modal != panel_;
                        },
                    .refill = [this] { RefillKeepingSelection(); },
                    .locked =
                        [this](const std::optional<std::string>& failure) {
                            LockSites();
                            if (failure) lockView_->ShowFailure(*failure);
                        },
                    .report =
                        [this](const std::optional<std::string>& failure, const std::optional<ConflictMerge>& merged) {
                            if (failure) ReportError(StoreText(*failure));
                            if (merged)
                                ShowMessage(MessageOwner(), QMessageBox::Information, kProgramTitle,
                                            StoreText(merged->Summary()));
                        },
                });
    lockView_ = std::make_unique<LockView>(
        store_,
        LockView::Parts{.unlockView = ui_->UnlockView,
                        .password = ui_->MasterPassword,
                        .failure = ui_->Label18,
                        .siteList = ui_->ListView1,
                        .siteDetails = ui_->GroupBox1,
                        .siteCommands = {ui_->ToolButton1, ui_->ToolButton3, ui_->ToolButton13, ui_->SpeedButton9,
                                         ui_->SpeedButton10, ui_->SpeedButton2, ui_->SpeedButton1}},
        *menus_, *idleWatch_, *clipboard_, *panel_, [this] {
            // The unlock brings the keyboard back to the site it was on.
            if (std::optional<std::string> number = SelectedNumber()) selectedBeforeLock_ = std::move(number);
            ClearLists();
        });
    ShowLockState();
}

TovixMain::~TovixMain() = default;

void TovixMain::LoadPictures() {
    const std::pair<QToolButton*, const char*> pictures[] = {
        {ui_->ToolButton1, "images_0"},      {ui_->ToolButton3, "images_4"},      {ui_->ToolButton2, "images_1"},
        {ui_->ToolButton13, "images_2"},     {ui_->ToolButton9, "images_8"},      {ui_->ToolButton10, "images_7"},
        {ui_->ToolButton12, "images_9"},     {ui_->Exit, "exit"},                 {ui_->SpeedButton9, "edit_site"},
        {ui_->SpeedButton10, "delete_site"}, {ui_->SpeedButton2, "show_all"},     {ui_->SpeedButton1, "show_results"},
        {ui_->SpeedButton3, "edit_site"},    {ui_->SpeedButton4, "delete_site"},  {ui_->SpeedButton8, "copy_data"},
        {ui_->SpeedButton7, "goto_site"},
    };
    for (const auto& [button, name] : pictures) button->setIcon(Picture(name));
}

void TovixMain::BuildListView() {
    QTableView* list = ui_->ListView1;
    listModel_ = new SiteListModel(this);
    compactModel_ = new CompactSiteModel(this);
    list->setModel(listModel_);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->setWordWrap(false);
    list->setSortingEnabled(false);
    list->setTabKeyNavigation(false);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->verticalHeader()->hide();
    // Named as the compact panel names its list of the same sites.
    list->setAccessibleName(QStringLiteral("Web Sites"));
    // Every row has the same height, so a long list lays out at once.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    QHeaderView* header = list->horizontalHeader();
    // Captions sit at the left with little padding, so that "Subscribed" fits its 60 pixels.
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 1px 2px; border: none; font-size: 10px;"
                                         " border-right: 1px solid #c0c0c0; border-bottom: 1px solid #c0c0c0;"
                                         " background: palette(button); }"));
    // A pixel smaller than the rows: the fallback fonts are wider than Verdana.
    header->setFont(ProgramFont(10));
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < listModel_->columnCount(); ++column) {
        header->resizeSection(column, SiteListModel::ColumnWidth(column));
    }
    // The selection shows only while the list has the focus.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Inactive, QPalette::Text));
    list->setPalette(palette);
}

void TovixMain::BuildMenus() {
    menus_ = std::make_unique<MainMenus>(*this, MainMenus::Commands{
                                                    .showFull = Command(&TovixMain::ShowFull1Click),
                                                    .showSmall = Command(&TovixMain::ToolButton1Click),
                                                    .about = Command(&TovixMain::ToolButton9Click),
                                                    .help = Command(&TovixMain::ToolButton12Click),
                                                    .exit = Command(&TovixMain::ExitClick),
                                                    .masterPassword = Command(&TovixMain::MasterPassword1Click),
                                                    .passwordHealth = Command(&TovixMain::PasswordHealth1Click),
                                                    .lock = Command(&TovixMain::Lock1Click),
                                                    .copyUsername = Command(&TovixMain::MenuItem1Click),
                                                    .copyPassword = Command(&TovixMain::MenuItem2Click),
                                                    .editSite = Command(&TovixMain::SpeedButton9Click),
                                                    .deleteSite = Command(&TovixMain::SpeedButton10Click),
                                                    .importSites = Command(&TovixMain::ImportSites1Click),
                                                    .exportSites = Command(&TovixMain::ExportSites1Click),
                                                    .copyEmail = Command(&TovixMain::CopyEmail1Click),
                                                    .copyAddress = Command(&TovixMain::MenuItem3Click),
                                                    .showSelected = Command(&TovixMain::ListView1Click),
                                                });
}

QMenu* TovixMain::PopupTray() const { return menus_->Tray(); }

std::function<void()> TovixMain::Command(void (TovixMain::*handler)()) {
    return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
}

void TovixMain::ConnectCommands() {
    const std::pair<QAbstractButton*, void (TovixMain::*)()> buttons[] = {
        {ui_->ToolButton1, &TovixMain::ToolButton1Click},    {ui_->ToolButton3, &TovixMain::ToolButton3Click},
        {ui_->ToolButton2, &TovixMain::ToolButton2Click},    {ui_->ToolButton13, &TovixMain::ToolButton13Click},
        {ui_->ToolButton9, &TovixMain::ToolButton9Click},    {ui_->ToolButton10, &TovixMain::ToolButton10Click},
        {ui_->ToolButton12, &TovixMain::ToolButton12Click},  {ui_->Exit, &TovixMain::ExitClick},
        {ui_->SpeedButton9, &TovixMain::SpeedButton9Click},  {ui_->SpeedButton10, &TovixMain::SpeedButton10Click},
        {ui_->SpeedButton2, &TovixMain::SpeedButton2Click},  {ui_->SpeedButton1, &TovixMain::SpeedButton1Click},
        {ui_->SpeedButton3, &TovixMain::SpeedButton9Click},  {ui_->SpeedButton4, &TovixMain::SpeedButton10Click},
        {ui_->SpeedButton8, &TovixMain::SpeedButton8Click},  {ui_->SpeedButton7, &TovixMain::SpeedButton7Click},
    };
    for (const auto& [button, handler] : buttons) connect(button, &QAbstractButton::clicked, this, Command(handler));

    // Every command has a key, named in its button's hint; the buttons keep
    // out of the focus chain.
    const std::pair<QAbstractButton*, QKeySequence> keys[] = {
        {ui_->ToolButton1, QKeySequence(Qt::CTRL | Qt::Key_M)},
        {ui_->ToolButton3, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {ui_->ToolButton2, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {ui_->ToolButton13, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {ui_->ToolButton9, QKeySequence(Qt::CTRL | Qt::Key_F1)},
        {ui_->ToolButton10, QKeySequence(Qt::CTRL | Qt::Key_K)},
        {ui_->ToolButton12, QKeySequence(Qt::Key_F1)},
        {ui_->Exit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {ui_->SpeedButton2, QKeySequence(Qt::Key_F5)},
        {ui_->SpeedButton1, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
    };
    for (const auto& [button, key] : keys) GiveKey(button, key, [button] { button->click(); });
    // By key the site commands act on the selected row, as the list's menu does.
    GiveKey(ui_->SpeedButton7, QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        Guarded([this] {
            ListView1Click();
            SpeedButton7Click();
        });
    });
    GiveKey(ui_->SpeedButton8, QKeySequence(Qt::CTRL | Qt::Key_D), [this] {
        Guarded([this] {
            ListView1Click();
            QToolButton* button = ui_->SpeedButton8;
            menus_->CopyData()->popup(button->mapToGlobal(QPoint(0, button->height())));
        });
    });
    // Edit and delete are the list menu's, whose keys work in the whole window.
    for (QAbstractButton* button : {ui_->SpeedButton9, ui_->SpeedButton3}) ShowKeyInHint(button, MainMenus::EditKey());
    for (QAbstractButton* button : {ui_->SpeedButton10, ui_->SpeedButton4})
        ShowKeyInHint(button, MainMenus::DeleteKey());

    QTableView* list = ui_->ListView1;
    connect(list, &QAbstractItemView::clicked, this, Command(&TovixMain::ListView1Click));
    // Enter on a row edits it.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), list);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, Command(&TovixMain::SpeedButton9Click));
    }
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
        Guarded([this] { ListView1Click(); });
        menus_->SiteList()->popup(list->viewport()->mapToGlobal(at));
    });
    connect(ui_->Unlock, &QPushButton::clicked, this, Command(&TovixMain::UnlockClick));
    connect(ui_->MasterPassword, &QLineEdit::returnPressed, this, Command(&TovixMain::UnlockClick));
    connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded([this, column] { ListView1ColumnClick(column); }); });
}

void TovixMain::FormCreate() {
    splashShown_ = false;
    // A failure skips the remaining steps; the window comes up all the same.
    Guarded([this] {
        LoadRegs();
        trayIcon_->SetMinimizeToTray(store_.Settings().MinimizeToTray);
        SetFlat(store_.Settings().FlatButtons);
    });
}

void TovixMain::MakeWindows() {
    panel_ = new TovixSmall(store_, compactModel_, *clipboard_, this);
    settings_ = new TovixSett(store_, [this](const ProgramSettings& values) { store_.SaveSettings(values); }, this);
    MakeAddDialog();
    MakeEditDialog();
    links_ = new TovixNet(this);
    about_ = new TovixAbout(this);
    MakeSearchDialog();
    splash_ = new TovixSplash(this);
    MakeMasterPasswordDialog();
    settings_->SetMasterPasswordCommand([this] { MasterPassword1Click(); });
    connect(panel_, &TovixSmall::Opened, this, [this] { SwitchTrayItems(true); });
    connect(panel_, &TovixSmall::EndProgramRequested, this, &TovixMain::EndProgram);
}

// A dialog that changed a site leaves the lists to this window.
void TovixMain::MakeAddDialog() {
    add_ = new TovixAdd(store_, [this](const SiteEntry& site) { store_.AddSite(site); }, this);
    add_->GuardPasswordCopies(*clipboard_);
    connect(add_, &TovixAdd::SitesChanged, this, [this] { Guarded([this] { FillList(); }); });
}

void TovixMain::MakeEditDialog() {
    edit_ = new TovixEdit(
        store_,
        [this](const std::string& number, const std::string& dateAdded, const SiteEntry& site) {
            ReplaceSiteEntry(store_, number, dateAdded, site);
        },
        this);
    edit_->GuardPasswordCopies(*clipboard_);
    connect(edit_, &TovixAdd::SitesChanged, this, [this] { Guarded([this] { FillList(); }); });
}

void TovixMain::MakeSearchDialog() {
    search_ = new TovixSearch(
        [this](const SearchRequest& request) {
            store_.SearchSites(request.text, request.windowsText, request.byName, request.byAddress, request.byUser,
                               request.byEmail);
        },
        this);
}

void TovixMain::MakeMasterPasswordDialog() {
    masterPassword_ = new TovixMasterPassword(
        store_, [this](const ProgramSettings& values) { store_.SaveSettings(values); }, this);
    // The sites are written and read anew, so the files to watch, the lock's
    // state and the lists' rows change.
    connect(masterPassword_, &TovixMasterPassword::VaultChanged, this, [this] {
        fileWatch_->Watch();
        ShowLockState();
        RefillKeepingSelection();
    });
}

void TovixMain::RenewDialogsAfterLock() {
    // A dialog still up (a lock while locked already closes nothing) is left
    // as it is; one whose showing has not returned yet goes once it has.
    const auto renew = [this](auto*& dialog, void (TovixMain::*make)()) {
        if (dialog->isVisible()) return;
        if constexpr (std::is_base_of_v<TovixAdd, std::remove_pointer_t<std::remove_reference_t<decltype(dialog)>>>)
            dialog->WipeForm();
        for (QLineEdit* field : dialog->template findChildren<QLineEdit*>()) WipeLineEdit(field);
        dialog->deleteLater();
        (this->*make)();
    };
    renew(add_, &TovixMain::MakeAddDialog);
    renew(edit_, &TovixMain::MakeEditDialog);
    renew(search_, &TovixMain::MakeSearchDialog);
    renew(masterPassword_, &TovixMain::MakeMasterPasswordDialog);
    // The health report names sites; it is made afresh when next asked for.
    if (health_ && !health_->isVisible()) {
        health_->deleteLater();
        health_ = nullptr;
    }
}

void TovixMain::LoadRegs() { store_.LoadRegs(); }

void TovixMain::setVisible(bool visible) {
    if (visible && !isVisible() && !ending_ && !remapping_) {
        if (!centred_) {
            centred_ = true;
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect frame = frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                move(frame.topLeft());
            }
        }
        Guarded([this] { FormShow(); });
        // A window hidden to the tray is still minimised; it comes back in its
        // normal state.
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    QWidget::setVisible(visible);
}

void TovixMain::FormShow() {
    if (!splashShown_) {
        if (store_.Settings().ShowSplash) SplashScreen();
        splashShown_ = true;
    }
    FillList();
    SwitchTrayItems(false);
}

void TovixMain::SplashScreen() {
    auto* splash = new TovixSplash(this);
    splash->exec();
    splash->deleteLater();
    splashShown_ = true;
}

void TovixMain::SetFlat(bool flat) {
    for (QToolButton* button : ui_->Tools->findChildren<QToolButton*>()) button->setAutoRaise(flat);
}

void TovixMain::SwitchTrayItems(bool offerFullWindow) { menus_->SwitchTrayItems(offerFullWindow); }

// --- Closing and ending ---

bool TovixMain::FormCloseQuery() {
    if (!store_.Settings().ConfirmExit) return true;
    return ShowMessage(MessageOwner(), QMessageBox::Question, QStringLiteral("Confirmation"),
                       QStringLiteral("Are you sure that you want to exit the program?"),
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::No;
}

void TovixMain::closeEvent(QCloseEvent* event) {
    bool allowed = ending_;
    if (!allowed) Guarded([this, &allowed] { allowed = FormCloseQuery(); });
    if (!allowed) {
        event->ignore();
        return;
    }
    event->accept();
    EndProgram();
}

void TovixMain::SessionEndRequested(QSessionManager& manager) {
    bool allowed = true;
    if (manager.allowsInteraction()) {
        Guarded([this, &allowed] { allowed = FormCloseQuery(); });
        manager.release();
    }
    if (!allowed) {
        manager.cancel();
        return;
    }
    // The windows close next, without asking again.
    ending_ = true;
}

void TovixMain::EndProgram() {
    ending_ = true;
    // QCoreApplication::exit leaves every running loop, the panel's included,
    // and sends no close events, so nothing asks the exit question again.
    if (panel_ && panel_->isVisible()) panel_->hide();
    QCoreApplication::exit(0);
}

void TovixMain::ExitClick() { close(); }

void TovixMain::ShowAndRaise() {
    if (ending_) return;
    if (!isVisible()) {
        ShowFull1Click();
    } else {
        BringToFront(this);
    }
    // A dialog open over the window stays in front of it.
    BringModalWindowBack();
}

// --- Files changed on disk ---

bool TovixMain::ReloadWaiting() const { return fileWatch_->Waiting(); }

void TovixMain::CheckFilesOnDisk() { fileWatch_->Check(); }

void TovixMain::RefillKeepingSelection() {
    const std::optional<std::string> number = SelectedNumber();
    const std::optional<std::string> panelNumber = panel_ ? panel_->SelectedNumber() : std::nullopt;
    FillList();
    if (number) SelectSite(*number);
    if (panel_ && panel_->isVisible()) panel_->SelectSite(panelNumber);
}

bool TovixMain::SelectSite(const std::string& number) {
    for (int row = 0; row < listModel_->rowCount(); ++row) {
        if (listModel_->NumberAt(row) != number) continue;
        const QModelIndex index = listModel_->index(row, 0);
        ui_->ListView1->selectionModel()->setCurrentIndex(index,
                                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ui_->ListView1->scrollTo(index);
        ShowItem(row);
        return true;
    }
    return false;
}

// --- Commands that open other windows ---

bool TovixMain::ModalShowingRuns(QDialog* window) {
    if (!window->isVisible() && !window->property(kModalShowingRuns).toBool()) return false;
    if (window->isVisible()) BringToFront(window);
    return true;
}

void TovixMain::ShowModal(QDialog* window) {
    const QPointer<QDialog> guard = window;
    window->setProperty(kModalShowingRuns, true);
    // A window opened from the tray while the compact panel is up must not
    // come up under the panel.
    ShowModalOver(window, window != panel_ && panel_->isVisible());
    if (guard) guard->setProperty(kModalShowingRuns, false);
}

void TovixMain::ToolButton1Click() {
    if (ModalShowingRuns(panel_)) return;
    hide();
    ShowModal(panel_);
    if (ending_ || isVisible()) return;
    show();
}

void TovixMain::ShowFull1Click() {
    if (isVisible()) {
        // Wayland never tells a window that it was minimised, so there a click
        // brings the window back all the same: shown anew, the compositor maps
        // it again. Its lists stay as they are.
        if (RunsOnWayland()) {
            remapping_ = true;
            hide();
            show();
            remapping_ = false;
        }
        return;
    }
    show();
    raise();
    activateWindow();
    panel_->close();
}

void TovixMain::ToolButton2Click() {
    if (ModalShowingRuns(settings_)) return;
    ShowModal(settings_);
    SetFlat(store_.Settings().FlatButtons);
    trayIcon_->SetMinimizeToTray(store_.Settings().MinimizeToTray);
}

void TovixMain::ToolButton3Click() {
    if (!ModalShowingRuns(add_)) ShowModal(add_);
}

void TovixMain::ToolButton9Click() {
    if (!ModalShowingRuns(about_)) ShowModal(about_);
}

void TovixMain::ToolButton10Click() {
    if (!ModalShowingRuns(links_)) ShowModal(links_);
}

void TovixMain::ToolButton12Click() { ShowHelpContents(); }

void TovixMain::ToolButton13Click() {
    if (ModalShowingRuns(search_)) return;
    ShowModal(search_);
    if (!store_.SearchHits().empty()) FillSearch();
}

// --- The site list and the detail panel ---

void TovixMain::FillList() {
    if (store_.Locked()) {
        ClearLists();
        return;
    }
    FreeRanks();
    ShowFill(SiteRows::AllSites(store_));
}

void TovixMain::ClearLists() {
    listModel_->SetRows(nullptr);
    compactModel_->SetRows(nullptr);
    WipeSiteDetails(shownSite_);
    for (QLabel* label : {ui_->Label2, ui_->Label4, ui_->Label6, ui_->Label7, ui_->Label10, ui_->Label12, ui_->Label14,
                          ui_->Label16})
        WipeLabel(label);
    if (panel_) panel_->ClearSite();
}

void TovixMain::FillSearch() {
    FreeRanks();
    ShowFill(SiteRows::SearchResults(store_));
}

void TovixMain::FreeRanks() {
    // The rows shown until the new fill keep no ranks meanwhile: at a million
    // sites they are 16 MB, on top of the new rows being made.
    ranksAhead_->stop();
    if (const std::shared_ptr<const SiteRows>& rows = listModel_->Rows()) rows->DropKeyRanks();
}

void TovixMain::ShowFill(std::shared_ptr<const SiteRows> rows) {
    listModel_->SetRows(rows);
    compactModel_->SetRows(rows);
    if (rows->Count() > 0) {
        ui_->ListView1->selectionModel()->setCurrentIndex(
            listModel_->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ListView1Click();
    }
    // Begun once the rows are on the screen.
    ranksAhead_->start(kRanksAheadDelay);
    // Damaged lines are shown as far as they can be read; the first damage is reported once.
    if (rows->FirstError()) ReportError(StoreText(*rows->FirstError()));
}

void TovixMain::MakeRanksAhead() {
    // A window open over this one may change the store before it fills the
    // lists again: no step reads the lines meanwhile.
    if (QApplication::activeModalWidget()) {
        ranksAhead_->start(kRanksAheadRetry);
        return;
    }
    ranksAhead_->setInterval(0);
    if (const std::shared_ptr<const SiteRows>& rows = listModel_->Rows()) {
        for (const int column : kRanksAheadColumns) {
            if (!rows->MakeRanksAhead(column, kRanksAheadStep)) return;
        }
    }
    ranksAhead_->stop();
}

void TovixMain::ShowItem(int row) {
    if (row < 0 || row >= listModel_->rowCount()) return;
    ShowSite(listModel_->NumberAt(row));
}

void TovixMain::ShowSite(const std::string& number) {
    std::optional<SiteDetails> site = DetailsOf(store_, number);
    if (!site) return;
    shownSite_ = std::move(*site);
    // Labels show the start of a long text; the copy commands take all of it.
    const std::pair<QLabel*, const std::string*> texts[] = {
        {ui_->Label2, &shownSite_.siteName},   {ui_->Label4, &shownSite_.siteAddress},
        {ui_->Label6, &shownSite_.userName},   {ui_->Label7, &shownSite_.password},
        {ui_->Label10, &shownSite_.dateAdded}, {ui_->Label12, &shownSite_.dateChanged},
        {ui_->Label14, &shownSite_.email},
    };
    for (const auto& [label, bytes] : texts) ShowElided(label, ShownStoreText(*bytes));
    ui_->Label16->setText(QString::fromLatin1(SubscribedText(shownSite_.subscribed)));
}

void TovixMain::ListView1Click() {
    const QModelIndexList selected = ui_->ListView1->selectionModel()->selectedRows();
    if (!selected.isEmpty()) ShowItem(selected.first().row());
}

void TovixMain::ListView1ColumnClick(int column) {
    sortColumn_ = column;
    listModel_->SortBy(sortColumn_);
}

std::optional<std::string> TovixMain::SelectedNumber() const {
    const QModelIndexList selected = ui_->ListView1->selectionModel()->selectedRows();
    if (selected.isEmpty()) return std::nullopt;
    return listModel_->NumberAt(selected.first().row());
}

QWidget* TovixMain::MessageOwner() {
    // The window the user sees: the always-on-top panel would hide a box
    // that belongs to no window.
    return isVisible() ? this : panel_ && panel_->isVisible() ? static_cast<QWidget*>(panel_) : nullptr;
}

void TovixMain::ImportSites1Click() {
    if (ImportSitesFromCsv(this, store_)) FillList();
}

void TovixMain::ExportSites1Click() { ExportSitesToCsv(this, store_); }

void TovixMain::SpeedButton9Click() {
    const std::optional<std::string> number = SelectedNumber();
    if (!number || ModalShowingRuns(edit_)) return;
    // A site no longer stored opens nothing; a damaged line is reported.
    if (edit_->LoadSite(*number)) ShowModal(edit_);
}

void TovixMain::SpeedButton10Click() {
    const std::optional<std::string> number = SelectedNumber();
    if (!number) return;
    if (ShowMessage(MessageOwner(), QMessageBox::Question, QStringLiteral("Confirm"),
                    QStringLiteral("Are you sure that you want to delete this WebSite?"),
                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    const std::size_t linesBefore = store_.SiteLines().size();
    bool deleted = false;
    try {
        deleted = store_.DeleteSite(*number);
    } catch (...) {
        // A delete that failed part-way may have removed the line already; the
        // list must not keep showing rows of lines that moved.
        if (store_.SiteLines().size() != linesBefore) FillList();
        throw;
    }
    if (!deleted) {
        ShowMessage(MessageOwner(), QMessageBox::Warning, QStringLiteral("Error"),
                    QStringLiteral("Database Error! Can't Delete WebSite."));
        return;
    }
    FillList();
}

void TovixMain::SpeedButton2Click() { FillList(); }

void TovixMain::SpeedButton1Click() {
    if (!store_.SearchHits().empty()) FillSearch();
}

void TovixMain::SpeedButton8Click() { OpenPopup(ui_->SpeedButton8, menus_->CopyData()); }

void TovixMain::MenuItem1Click() { SetClipboardText(StoreText(shownSite_.userName)); }
void TovixMain::MenuItem2Click() { clipboard_->CopyPassword(StoreText(shownSite_.password)); }
void TovixMain::CopyEmail1Click() { SetClipboardText(StoreText(shownSite_.email)); }
void TovixMain::MenuItem3Click() { SetClipboardText(StoreText(shownSite_.siteAddress)); }

void TovixMain::SpeedButton7Click() { ShellOpen(StoreText(shownSite_.siteAddress)); }

// --- Locking and unlocking ---

void TovixMain::ShowLockState() { lockView_->Show(); }

void TovixMain::LockSites() {
    lockView_->Lock();
    if (store_.HasVault() && store_.Locked()) RenewDialogsAfterLock();
}

void TovixMain::Lock1Click() { LockSites(); }

void TovixMain::UnlockClick() {
    const std::optional<ConflictMerge> merged = lockView_->Unlock();
    if (!merged) return;
    FillList();
    if (selectedBeforeLock_) SelectSite(*selectedBeforeLock_);
    selectedBeforeLock_.reset();
    ui_->ListView1->setFocus();
    fileWatch_->Watch();
    if (merged->copiesMerged > 0)
        ShowMessage(MessageOwner(), QMessageBox::Information, kProgramTitle, StoreText(merged->Summary()));
    if (!store_.VaultNotice().empty())
        ShowMessage(MessageOwner(), QMessageBox::Warning, kProgramTitle, StoreText(store_.VaultNotice()));
}

void TovixMain::MasterPassword1Click() {
    if (ModalShowingRuns(masterPassword_)) return;
    ShowModal(masterPassword_);
}

void TovixMain::PasswordHealth1Click() {
    if (store_.Locked()) return ShowFull1Click();
    if (!health_)
        health_ = new TPasswordHealth(store_, [this](const std::string& number) {
            if (SelectSite(number)) SpeedButton9Click();
        }, this);
    if (ModalShowingRuns(health_)) return;
    ShowModal(health_);
}
