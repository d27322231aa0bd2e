// Placeholder until this window lands.
#pragma once

#include <QDialog>


class TovixSearch : public QDialog {
    Q_OBJECT
public:
    explicit TovixSearch(QWidget* parent = nullptr);
};
