// Placeholder until this window lands.
#pragma once

#include <QDialog>


class TovixSmall : public QDialog {
    Q_OBJECT
public:
    explicit TovixSmall(QWidget* parent = nullptr);
};
