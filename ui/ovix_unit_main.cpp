// Placeholder until the main window lands.
#include "ovix_unit_main.h"

TovixMain::TovixMain(const std::string& dataFolder, QWidget* parent)
    : QWidget(parent), store_(std::make_unique<SiteStore>(dataFolder)) {}
TovixMain::~TovixMain() = default;
SiteStore& TovixMain::Store() { return *store_; }
void TovixMain::LoadRegs() { store_->LoadRegs(); }
void TovixMain::FillList() {}
void TovixMain::FillSearch() {}
void TovixMain::ShowItem(int) {}
void TovixMain::OpenPopup(QWidget*, QMenu*) {}
void TovixMain::SplashScreen() {}
void TovixMain::SetFlat(bool) {}
std::optional<std::string> TovixMain::SelectedNumber() const { return std::nullopt; }
