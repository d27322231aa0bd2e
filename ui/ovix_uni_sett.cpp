// Placeholder until this window lands.
#include "ovix_uni_sett.h"

TovixSett::TovixSett(QWidget* parent) : QDialog(parent) {}
