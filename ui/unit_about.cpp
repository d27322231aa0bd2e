// Placeholder until this window lands.
#include "unit_about.h"

TovixAbout::TovixAbout(QWidget* parent) : QDialog(parent) {}
