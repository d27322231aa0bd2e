/*
 * Types the login of a stored site into another program's window when a global shortcut is
 * pressed. The constructor ties the shortcut to TypeIntoWindowInFront, which notes the window in
 * front, matches its title against the unlocked store's sites and asks the user unless exactly one
 * fits. TypeSite then plays the default sequence step by step. The window id noted at the start
 * goes into each typing call, so keys meant for that window stop once another one has the focus.
 */
#include "ui/auto_type.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <X11/keysym.h>
#include <algorithm>
#include <thread>
#include <unistd.h>

#include "platform/global_shortcut.h"
#include "platform/text_codec.h"
#include "platform/x11_typist.h"
#include "store/autotype_sequence.h"
#include "store/record_line.h"
#include "store/site_details.h"
#include "store/sitestore.h"
#include "store/text_bytes.h"
#include "ui/autotype_match.h"

namespace {

using namespace std::chrono_literals;

// X11's Control and Alt (Mod1) masks: Ctrl+Alt+A.
constexpr unsigned int kControlAlt = (1u << 2) | (1u << 3);

// Types the site's fields and keys as the sequence says; stops when the
// focus leaves target.
void TypeSite(X11Typist& typist, unsigned long target, const SiteDetails& site) {
    for (const AutoTypeStep& step : ReadAutoTypeSequence(kDefaultAutoTypeSequence)) {
        // A delay leaves this at Typed, so only a typing step can end the loop.
        X11Typist::Outcome outcome = X11Typist::Outcome::Typed;
        switch (step.kind) {
        case AutoTypeStep::Kind::Text: outcome = typist.TypeText(target, step.text); break;
        case AutoTypeStep::Kind::Delay: std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMs)); break;
        case AutoTypeStep::Kind::Key: {
            // Looked up by int(step.key), so entry 0 is Tab and entry 1 Return. The order must
            // match the enumerators of that key type, and a key added there needs its entry here,
            // or the lookup reads past the end.
            static const unsigned long kKeysyms[] = {XK_Tab,   XK_Return, XK_space, XK_BackSpace, XK_Escape, XK_Up,
                                                     XK_Down,  XK_Left,   XK_Right, XK_Home,      XK_End,    XK_Delete};
            outcome = typist.TypeKey(target, kKeysyms[int(step.key)]);
            break;
        }
        case AutoTypeStep::Kind::Field: {
            // Looked up by int(step.field), under the same rule of equal order.
            const std::string* const fields[] = {&site.userName, &site.password, &site.email, &site.siteAddress,
                                                 &site.siteName};
            std::string text = StoredTextAsUtf8(*fields[int(step.field)]);
            outcome = typist.TypeText(target, text);
            std::fill(text.begin(), text.end(), '\0');
            break;
        }
        }
        // Leaves out the remaining steps too: if the focus moves after the user name, the password
        // is not typed.
        if (outcome == X11Typist::Outcome::FocusMoved) return;
    }
}

}  // namespace

TAutoType::TAutoType(const SiteStore& store, std::function<void()> showUnlock, QWidget* owner)
    : QObject(owner), store_(store), showUnlock_(std::move(showUnlock)), owner_(owner) {
    // shortcut_ stays null on other platforms, which is why Active() tests the pointer first.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    shortcut_ = new TGlobalShortcut(XK_a, kControlAlt, this);
    connect(shortcut_, &TGlobalShortcut::Pressed, this, &TAutoType::TypeIntoWindowInFront);
}

TAutoType::~TAutoType() = default;

bool TAutoType::Active() const { return shortcut_ && shortcut_->Active(); }

void TAutoType::TypeIntoWindowInFront() {
    X11Typist typist;
    const unsigned long target = typist.ActiveWindow();
    if (!typist.Available() || !target || typist.WindowProcess(target) == long(::getpid())) return;
    if (store_.Locked()) {
        showUnlock_();
        return;
    }
    const LineList& lines = store_.SiteLines();
    // One candidate per site line, in the same order, so a candidate's position is also the index
    // DetailsAt takes further down.
    std::vector<AutoTypeCandidate> candidates;
    candidates.reserve(lines.size());
    for (const std::string_view line : lines) {
        const RecordView record(line, kSiteAddressField + 1);
        candidates.push_back({StoreText(std::string(record.Field(kSiteNameField))),
                              StoreText(std::string(record.Field(kSiteAddressField)))});
    }
    std::vector<int> matches = SitesMatchingTitle(QString::fromStdString(typist.WindowTitle(target)), candidates);
    int chosen = matches.size() == 1 ? matches.front() : -1;
    if (matches.size() != 1) {
        // Several or none: the user picks; none offers every site.
        if (matches.empty())
            for (int k = 0; k < int(candidates.size()); ++k) matches.push_back(k);
        QStringList items;
        for (const int k : matches) items << candidates[std::size_t(k)].siteName;
        bool ok = false;
        const QString item = QInputDialog::getItem(owner_, QStringLiteral("Auto-Type"),
                                                   QStringLiteral("Type the login of:"), items, 0, true, &ok);
        // The box is editable, so its text may equal no entry, and at is then -1. Otherwise at is
        // a row of the chooser, not a site: with matches {3, 7}, row 1 means site 7.
        const qsizetype at = items.indexOf(item);
        if (!ok || at < 0) return;
        chosen = matches[std::size_t(at)];
        // The chooser had the focus, and TypeText reports FocusMoved for a window that is not in
        // front, so the target must come back first.
        if (!typist.Activate(target, 2s)) return;
    }
    // Ctrl and Alt of the shortcut may still be down and would turn the typed letters into
    // commands.
    if (!typist.WaitForKeysReleased(2s)) return;
    SiteDetails site = DetailsAt(lines, store_.CodedPasswords(), std::size_t(chosen));
    TypeSite(typist, target, site);
    std::fill(site.password.begin(), site.password.end(), '\0');
}
