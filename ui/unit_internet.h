// The maker's web pages and mailboxes as links.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TovixNet;
}

class TovixNet : public QDialog {
    Q_OBJECT
public:
    explicit TovixNet(QWidget* parent = nullptr);
    ~TovixNet() override;

    // "Close" button
    void SpeedButton1Click();
    // Every key, before the control: Esc closes
    void FormKeyDown(int key);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TovixNet> ui_;
};
