// Placeholder until this window lands.
#include "ovix_unit_edit.h"

TovixEdit::TovixEdit(QWidget* parent) : TovixAdd(parent) {}
