// The Search For... dialog: a search text and the fields to look in. "Search"
// leaves the hits in the store's search result; text and fields stay as the
// user left them for the rest of the run.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TovixSearch;
}

class TovixSearch : public QDialog {
    Q_OBJECT
public:
    explicit TovixSearch(QWidget* parent = nullptr);
    ~TovixSearch() override;

protected:
    void FormKeyDown(int key);
    void SpeedButton1Click();
    void SpeedButton2Click();

private:
    std::unique_ptr<Ui::TovixSearch> ui;
};
