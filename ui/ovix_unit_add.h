// Placeholder until this window lands.
#pragma once

#include <QDialog>


class TovixAdd : public QDialog {
    Q_OBJECT
public:
    explicit TovixAdd(QWidget* parent = nullptr);
};
