// Placeholder until this window lands.
#pragma once

#include <QDialog>


class TovixNet : public QDialog {
    Q_OBJECT
public:
    explicit TovixNet(QWidget* parent = nullptr);
};
