// The Search For... dialog: a search text and the fields to look in. "Search"
// hands them to the owner of the site list, which searches the store; text
// and fields stay as the user left them for the rest of the run.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TovixSearch;
}

// What the user asked for: the text as the store keeps it and as Windows
// wrote it (empty when it has no such form), and the fields to look in.
struct SearchRequest {
    std::string text, windowsText;
    bool byName = false, byAddress = false, byUser = false, byEmail = false;
};

class TovixSearch : public QDialog {
    Q_OBJECT
public:
    // Searches the store; throws StoreError when it cannot.
    using SearchSites = std::function<void(const SearchRequest& request)>;

    explicit TovixSearch(SearchSites searchSites, QWidget* parent = nullptr);
    ~TovixSearch() override;

protected:
    // Every key, before the control: Esc closes, Enter searches
    void FormKeyDown(int key);
    // "Search" button
    void SpeedButton1Click();
    // "Close" button
    void SpeedButton2Click();

private:
    std::unique_ptr<Ui::TovixSearch> ui;
    SearchSites searchSites_;
};
