// What the information windows say about the program and its maker, kept in
// one place so the splash, About and Links windows never disagree.
#pragma once

#include <QString>

namespace program_info {

// Shown by the splash window and the About window.
inline const QString kVersionText = QStringLiteral("1.4.0.0");

// The About window's three lines about the maker.
inline const QString kMakerLine = QStringLiteral("TAMBERLY");
inline const QString kAuthorLine = QStringLiteral("by Ann Tamb");
inline const QString kRightsLine = QStringLiteral("All rights reserved.");

// The Links window's addresses. Web links open their caption; mail links show
// the bare address and open it behind "mailto:".
inline const QString kHomePage = QStringLiteral("www.example.com");
inline const QString kSupportPage = QStringLiteral("support.example.com/corvalen");
inline const QString kFaqPage = QStringLiteral("www.example.com/corvalen/faq");
inline const QString kBugReportMail = QStringLiteral("bugs@example.com");
inline const QString kOtherInfoMail = QStringLiteral("info@example.com");

}  // namespace program_info
