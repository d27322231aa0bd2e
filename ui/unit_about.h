// The program's name, version and maker.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TovixAbout;
}

class TovixAbout : public QDialog {
    Q_OBJECT
public:
    explicit TovixAbout(QWidget* parent = nullptr);
    ~TovixAbout() override;

    // "Close" button
    void SpeedButton1Click();
    // Every key, before the control: Esc closes
    void FormKeyDown(int key);

private:
    std::unique_ptr<Ui::TovixAbout> ui_;
};
