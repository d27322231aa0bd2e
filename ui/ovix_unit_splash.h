// The picture with the version that shows for two seconds when the program starts.
#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

namespace Ui {
class TovixSplash;
}

class TovixSplash : public QDialog {
    Q_OBJECT
public:
    // The close timer starts here, so the window should be shown right after it is made.
    explicit TovixSplash(QWidget* parent = nullptr);
    ~TovixSplash() override;

    // Each tick of the two-second timer: closes the window
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TovixSplash> ui_;
    QTimer Timer1{this};
    bool timerCloses_ = false;
};
