// Placeholder until this window lands.
#pragma once

#include <QDialog>


class TovixAbout : public QDialog {
    Q_OBJECT
public:
    explicit TovixAbout(QWidget* parent = nullptr);
};
