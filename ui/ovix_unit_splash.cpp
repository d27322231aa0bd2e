// Placeholder until this window lands.
#include "ovix_unit_splash.h"

TovixSplash::TovixSplash(QWidget* parent) : QDialog(parent) {}
