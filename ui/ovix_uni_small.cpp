// Placeholder until this window lands.
#include "ovix_uni_small.h"

TovixSmall::TovixSmall(QWidget* parent) : QDialog(parent) {}
