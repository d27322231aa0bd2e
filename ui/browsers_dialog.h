// The Browsers dialog, reached from Settings: the browsers allowed to ask for
// accounts (name, date allowed, id), and "Remove" to take one's association
// away, after which it must ask to connect again.
#pragma once

#include <QDialog>
#include <string>

class QTreeWidget;
class QPushButton;

class TBrowsersDialog : public QDialog {
    Q_OBJECT
public:
    // dataFolder: where browsers.cvl lives.
    explicit TBrowsersDialog(std::string dataFolder, QWidget* parent = nullptr);

    void Fill();
    // Removes the selected browser's association.
    void RemoveClick();

private:
    std::string dataFolder_;
    QTreeWidget* list_;
    QPushButton* remove_;
};
