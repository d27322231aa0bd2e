/*
 * Finds the sites whose name or address host stands in a window title. SitesMatchingTitle cuts
 * each address down with AddressHost and has ContainsAsWord look for both texts; no state is kept
 * between calls.
 */
#include "ui/autotype_match.h"

#include <QRegularExpression>

namespace {

// Whether needle stands in text at a place where neither neighbour is a
// letter or digit (so "Git" is not found in "GitHub").
bool ContainsAsWord(const QString& text, const QString& needle) {
    if (needle.isEmpty()) return false;
    // Goes on one character after a rejected hit: in "GitHub Git" the hit at 0 fails and the one
    // at 7 counts.
    for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(needle, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + needle.size();
        const bool startsWord = at == 0 || !text[at - 1].isLetterOrNumber();
        const bool endsWord = end == text.size() || !text[end].isLetterOrNumber();
        if (startsWord && endsWord) return true;
    }
    return false;
}

}  // namespace

QString AddressHost(const QString& address) {
    QString rest = address.trimmed();
    if (const qsizetype scheme = rest.indexOf(QStringLiteral("://")); scheme >= 0) rest = rest.mid(scheme + 3);
    // Cut before the search for '@', so that "shop.example/@news" keeps its host. Without a match
    // indexOf gives -1, and left(-1) returns the whole text.
    rest = rest.left(rest.indexOf(QRegularExpression(QStringLiteral("[/?#]"))));
    if (const qsizetype user = rest.lastIndexOf(QLatin1Char('@')); user >= 0) rest = rest.mid(user + 1);
    // "[::1]:8443" has its bracket at 4 and gives "::1"; the colon cut below would break such an
    // address.
    if (rest.startsWith(QLatin1Char('['))) return rest.mid(1, rest.indexOf(QLatin1Char(']')) - 1);
    rest = rest.left(rest.indexOf(QLatin1Char(':')));
    while (rest.endsWith(QLatin1Char('.'))) rest.chop(1);
    return rest.contains(QLatin1Char(' ')) ? QString() : rest.toLower();
}

std::vector<int> SitesMatchingTitle(const QString& title, const std::vector<AutoTypeCandidate>& sites) {
    std::vector<int> matches;
    for (std::size_t k = 0; k < sites.size(); ++k) {
        const QString name = sites[k].siteName.trimmed();
        QString host = AddressHost(sites[k].siteAddress);
        if (host.startsWith(QStringLiteral("www."))) host = host.mid(4);
        // A host without a dot, such as "localhost", is not looked for, so that site matches by
        // its name alone.
        if (ContainsAsWord(title, name) || (host.contains(QLatin1Char('.')) && ContainsAsWord(title, host)))
            matches.push_back(int(k));
    }
    return matches;
}
