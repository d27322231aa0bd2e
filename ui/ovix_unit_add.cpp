// Placeholder until this window lands.
#include "ovix_unit_add.h"

TovixAdd::TovixAdd(QWidget* parent) : QDialog(parent) {}
