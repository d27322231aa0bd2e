// The program's default error report: a failure that no command handles is
// shown in a message box captioned with the program's title, and the program goes on.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

inline const QString kProgramTitle = QStringLiteral("Corvalen");

// The report's text: the error's text with a full stop appended when its last
// character has a higher code than the full stop.
QString ErrorReportText(const QString& text);

// Shows the report (caption "Corvalen", error icon, OK) and returns once it is answered.
void ReportError(const QString& text);
void ReportError(const std::exception& error);

// Runs one command; an exception that escapes it goes to the report.
template <class Command>
void Guarded(Command&& command) {
    try {
        std::forward<Command>(command)();
    } catch (const std::exception& error) {
        ReportError(error);
    }
}

// The application object: sets the program's title and reports what escapes an
// event handler instead of ending the program.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
