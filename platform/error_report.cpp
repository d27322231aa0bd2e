#include "platform/error_report.h"

#include <QLoggingCategory>
#include <QMessageBox>

#include "platform/text_codec.h"

QString ErrorReportText(const QString& text) {
    if (!text.isEmpty() && text.back().unicode() > u'.') return text + u'.';
    return text;
}

void ReportError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, kProgramTitle, ErrorReportText(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void ReportError(const std::exception& error) {
    ReportError(StoreText(error.what()));
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(kProgramTitle);
    setQuitOnLastWindowClosed(false);
    // Qt's tray icon looks for an X11 notification area on every platform and
    // warns, once per icon, that other platforms lack the signal it listens
    // to. The program's own connections are all checked when it is built, so
    // this category holds nothing else.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportError(error);
    }
    return false;
}
