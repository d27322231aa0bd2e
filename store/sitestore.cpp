#include "sitestore.h"
// Placeholder until the store lands.
SiteStore::SiteStore(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}
void SiteStore::LoadRegs() {}
