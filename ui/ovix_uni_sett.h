// Placeholder until this window lands.
#pragma once

#include <QDialog>


class TovixSett : public QDialog {
    Q_OBJECT
public:
    explicit TovixSett(QWidget* parent = nullptr);
};
