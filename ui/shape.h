// A line drawn on a window to set parts apart. Screen readers are told it is
// a separator, nothing to read: as a plain frame inside a group box it would
// be announced as a frame named after the group.
#pragma once

#include <QFrame>

class TShape : public QFrame {
    Q_OBJECT
public:
    explicit TShape(QWidget* parent = nullptr);
};
