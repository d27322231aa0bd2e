// Placeholder until this window lands.
#include "unit_internet.h"

TovixNet::TovixNet(QWidget* parent) : QDialog(parent) {}
