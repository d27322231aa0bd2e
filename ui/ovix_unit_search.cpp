// Placeholder until this window lands.
#include "ovix_unit_search.h"

TovixSearch::TovixSearch(QWidget* parent) : QDialog(parent) {}
