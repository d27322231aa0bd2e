// The Password Health window: which site passwords to change first, worst
// first, each row naming the reason; optionally against a breach list the
// user downloaded. The report is made on a copy of the sites in the
// background, on every core, with a progress bar and a Cancel button while
// it runs; a double click on a row opens that site's Edit dialog.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QShowEvent;
class SiteStore;
class HealthFindingsModel;
struct HealthReport;

class TPasswordHealth : public QDialog {
    Q_OBJECT
public:
    // Opens the Edit dialog of the site with this record number and returns
    // once it has closed (the main window's, which owns the site list).
    using EditSite = std::function<void(const std::string& number)>;

    TPasswordHealth(const SiteStore& store, EditSite editSite, QWidget* parent = nullptr);
    // Stops a report still running and waits for it.
    ~TPasswordHealth() override;

    // A new report on the sites as they are now, against the breach list
    // chosen; the rows shown stay until it is done.
    void CheckAgain();
    // Stops the report that runs, if any; the rows shown stay.
    void CancelReport();
    bool Running() const { return worker_.joinable(); }
    // The breach list to check against; empty for none.
    void SetBreachFile(const QString& path);
    HealthFindingsModel* Model() const { return model_; }

signals:
    // A report ended: done, cancelled or failed.
    void ReportEnded();

protected:
    // Every showing checks the sites again.
    void showEvent(QShowEvent* event) override;
    // Closing stops a report that runs.
    void reject() override;

private:
    struct Outcome;
    void Finish(int run, const std::shared_ptr<Outcome>& outcome);
    void ShowProgress(int run, std::size_t done, std::size_t total);
    void ChooseBreachFile();
    void OpenRow(int row);
    void ShowRunning(bool running);

    const SiteStore& store_;
    EditSite editSite_;
    HealthFindingsModel* model_;
    QLineEdit* breachFile_;
    QPushButton* chooseFile_;
    QPushButton* clearFile_;
    QPushButton* checkAgain_;
    QTableView* table_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QLabel* status_;
    QPushButton* close_;

    std::thread worker_;
    std::atomic<bool> cancelled_{false};
    // Counts the reports, so that the end of one stopped arrives as stale.
    int run_ = 0;
};
