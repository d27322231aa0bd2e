// Placeholder until this window lands.
#pragma once

#include <QDialog>
#include "ovix_unit_add.h"

class TovixEdit : public TovixAdd {
    Q_OBJECT
public:
    explicit TovixEdit(QWidget* parent = nullptr);
};
