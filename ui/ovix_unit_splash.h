// Placeholder until this window lands.
#pragma once

#include <QDialog>


class TovixSplash : public QDialog {
    Q_OBJECT
public:
    explicit TovixSplash(QWidget* parent = nullptr);
};
