// The Settings dialog: the three defaults of a new site and the four switches
// of the main window, filled from the store at every showing and written back
// on "Save".
#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

namespace Ui {
class TovixSett;
}
class QHideEvent;
class QShowEvent;

class TovixSett : public QDialog {
    Q_OBJECT
public:
    explicit TovixSett(QWidget* parent = nullptr);
    ~TovixSett() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void FormShow();
    void FormKeyDown(int key);
    void SpeedButton1Click();
    void SpeedButton2Click();

private:
    std::unique_ptr<Ui::TovixSett> ui;
    // The control that had the focus when the dialog last closed.
    QPointer<QWidget> lastFocus_;
};
