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

    void SpeedButton1Click();
    void FormKeyDown(int key);

private:
    std::unique_ptr<Ui::TovixAbout> ui_;
};
