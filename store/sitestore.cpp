#include "sitestore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "Coders.h"
#include "ini_file.h"
#include "line_file.h"
#include "record_line.h"
#include "safe_write.h"
#include "store_errors.h"
#include "tb_functions.h"
#include "text_bytes.h"

namespace {

// 32-bit counters step like the stored integers they mirror, without
// undefined overflow.
int StepCounter(int value, int step) {
    return static_cast<int>(static_cast<unsigned>(value) + static_cast<unsigned>(step));
}

}  // namespace

SiteStore::SiteStore(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}

std::string SiteStore::PasswordsPath() const { return dataFolder_ + "/passwords.cvl"; }
std::string SiteStore::EncodedPath() const { return dataFolder_ + "/encoded.cvl"; }
std::string SiteStore::SettingsPath() const { return dataFolder_ + "/settings.cvl"; }

// A save writes both temporary files before it renames either, so a left-over
// encoded temporary file without a passwords one means the process ended
// between the two renames: the passwords file is already new and the encoded
// file must follow. Anything else left over belongs to a save that never
// counted and is dropped.
void SiteStore::FinishInterruptedSave() const {
    const std::string passwordsTemp = TempPathFor(PasswordsPath());
    const std::string encodedTemp = TempPathFor(EncodedPath());
    if (IsRegularFile(encodedTemp) && !PathExists(passwordsTemp)) {
        try {
            const std::string passwords = PathExists(PasswordsPath()) ? ReadWholeFile(PasswordsPath()) : "";
            if (CountLines(ReadWholeFile(encodedTemp)) == CountLines(passwords)) {
                AdoptTempFile(EncodedPath());
            }
        } catch (const StoreError&) {
            // Unreadable: the left-over file is dropped below and LoadRegs reports what it finds.
        }
    }
    RemoveLeftOverFile(passwordsTemp);
    RemoveLeftOverFile(encodedTemp);
    RemoveLeftOverFile(TempPathFor(SettingsPath()));
}

void SiteStore::LoadRegs() {
    FinishInterruptedSave();

    siteLines_.clear();
    codedPasswords_.clear();
    std::optional<StoreError> failure;
    auto noteFailure = [&](const StoreError& error) {
        if (!failure) failure = error;
    };

    const bool passwordsExist = PathExists(PasswordsPath());
    const bool encodedExists = PathExists(EncodedPath());
    if (passwordsExist) {
        try {
            siteLines_ = ReadLineFile(PasswordsPath());
        } catch (const StoreError& error) {
            noteFailure(error);
        }
    }
    if (encodedExists) {
        try {
            codedPasswords_ = ReadLineFile(EncodedPath());
        } catch (const StoreError& error) {
            noteFailure(error);
        }
    }
    // A first start has neither file; a missing file whose partner holds no
    // lines is just as empty.
    if (!passwordsExist && !codedPasswords_.empty()) noteFailure(CannotOpenError(PasswordsPath(), ENOENT));
    if (!encodedExists && !siteLines_.empty()) noteFailure(CannotOpenError(EncodedPath(), ENOENT));
    if (!failure && siteLines_.size() != codedPasswords_.size()) {
        noteFailure(StoreError("The files \"" + PasswordsPath() + "\" and \"" + EncodedPath() +
                               "\" hold different numbers of lines (" + std::to_string(siteLines_.size()) +
                               " and " + std::to_string(codedPasswords_.size()) +
                               "). No change will be saved until they match"));
    }

    ReadSettings();

    anyNumber_ = false;
    highestNumber_ = -1;
    for (const std::string& line : siteLines_) NoteNumber(*RecordField(line, 0));

    loadState_ = failure ? LoadState::Incomplete : LoadState::Complete;
    if (failure) throw *failure;
}

void SiteStore::ReadSettings() {
    const IniFile settings(SettingsPath());
    nextNumber_ = settings.ReadInt("index", "next", 0);
    siteTotal_ = settings.ReadInt("index", "total", 0);
    DefaultEmail = settings.ReadText("default", "email", "");
    DefaultUser = settings.ReadText("default", "user", "");
    WebPrefix = settings.ReadText("default", "web", "");
    MinimizeToTray = settings.ReadBool("main", "tray", true);
    ConfirmExit = settings.ReadBool("main", "exit", true);
    ShowSplash = settings.ReadBool("visual", "splash", true);
    FlatButtons = settings.ReadBool("visual", "flat", true);
}

void SiteStore::RequireCompleteStore() const {
    if (loadState_ == LoadState::NotLoaded)
        throw StoreError("The site files have not been read yet, so no change can be saved");
    if (loadState_ == LoadState::Incomplete)
        throw StoreError("The site files could not be read completely, so no change is saved; "
                         "this keeps the stored sites from being overwritten");
}

void SiteStore::NoteNumber(std::string_view numberText) {
    if (const auto number = RecordNumberValue(numberText)) {
        if (!anyNumber_ || *number > highestNumber_) highestNumber_ = *number;
        anyNumber_ = true;
    }
}

long long SiteStore::NumberForNewSite() const {
    long long number = nextNumber_;
    if (anyNumber_ && highestNumber_ + 1 > number) number = highestNumber_ + 1;
    if (number > INT_MAX) throw StoreError("No record number is left for a new site");
    return number;
}

void SiteStore::WriteSiteFiles(bool& passwordsReplaced) {
    passwordsReplaced = false;
    StagedFile passwords(PasswordsPath(), JoinLines(siteLines_));
    StagedFile encoded(EncodedPath(), JoinLines(codedPasswords_));
    // The change counts once the passwords file is in place; a process ended
    // before the encoded file follows is finished by the next LoadRegs.
    passwords.Commit();
    passwordsReplaced = true;
    encoded.Commit();
}

void SiteStore::SaveSiteFilesOrUndo(const std::function<void()>& undoInMemory) {
    bool passwordsReplaced = false;
    try {
        WriteSiteFiles(passwordsReplaced);
    } catch (const StoreError&) {
        undoInMemory();
        if (passwordsReplaced) {
            try {
                WriteFileSafely(PasswordsPath(), JoinLines(siteLines_));
            } catch (const StoreError&) {
                // The files no longer match the lists; stop saving from them.
                loadState_ = LoadState::Incomplete;
            }
        }
        throw;
    }
}

void SiteStore::AddSite(const std::string& SiteName, const std::string& SiteAddress, const std::string& UserName,
                        const std::string& Email, bool Subscribed, const std::string& Password) {
    RequireCompleteStore();
    TUUeCoder coder;
    coder.Encode(Password);
    const long long number = NumberForNewSite();
    const std::string today = TTbfunc().TodayText();

    siteLines_.push_back(
        BuildRecordLine(std::to_string(number), SiteName, SiteAddress, UserName, Email, Subscribed, today, today));
    codedPasswords_.push_back(coder.Coded);
    SaveSiteFilesOrUndo([this] {
        siteLines_.pop_back();
        codedPasswords_.pop_back();
    });

    // The site is stored: the counters in memory move on even if writing
    // them fails, so this run never gives the number again, and the next
    // start finds the number in the passwords file.
    if (number > highestNumber_ || !anyNumber_) highestNumber_ = number;
    anyNumber_ = true;
    nextNumber_ = static_cast<int>(number) == INT_MAX ? INT_MAX : static_cast<int>(number) + 1;
    siteTotal_ = StepCounter(siteTotal_, 1);
    IniFile(SettingsPath()).WriteInts("index", {{"total", siteTotal_}, {"next", nextNumber_}});
}

void SiteStore::UpdateSite(int position, const std::string& Number, const std::string& SiteName,
                           const std::string& SiteAddress, const std::string& UserName, const std::string& Email,
                           bool Subscribed, const std::string& DateAdded, const std::string& DateChanged,
                           const std::string& Password) {
    RequireCompleteStore();
    if (position < 0 || static_cast<std::size_t>(position) >= siteLines_.size() ||
        static_cast<std::size_t>(position) >= codedPasswords_.size())
        throw ListIndexError(position);
    TUUeCoder coder;
    coder.Encode(Password);

    const auto at = static_cast<std::size_t>(position);
    std::string oldLine = std::exchange(
        siteLines_[at], BuildRecordLine(Number, SiteName, SiteAddress, UserName, Email, Subscribed, DateAdded,
                                        DateChanged));
    std::string oldPassword = std::exchange(codedPasswords_[at], coder.Coded);
    SaveSiteFilesOrUndo([&] {
        siteLines_[at] = std::move(oldLine);
        codedPasswords_[at] = std::move(oldPassword);
    });
    NoteNumber(Number);
}

bool SiteStore::DeleteSite(const std::string& Number) {
    RequireCompleteStore();
    const int position = FindSiteLine(Number);
    if (position < 0) return false;

    const auto at = static_cast<std::ptrdiff_t>(position);
    std::string oldLine = std::move(siteLines_[position]);
    std::string oldPassword = std::move(codedPasswords_[position]);
    siteLines_.erase(siteLines_.begin() + at);
    codedPasswords_.erase(codedPasswords_.begin() + at);
    SaveSiteFilesOrUndo([&] {
        siteLines_.insert(siteLines_.begin() + at, std::move(oldLine));
        codedPasswords_.insert(codedPasswords_.begin() + at, std::move(oldPassword));
    });

    DropSearchHit(position);
    siteTotal_ = StepCounter(siteTotal_, -1);
    IniFile(SettingsPath()).WriteInt("index", "total", siteTotal_);
    return true;
}

// Keeps the last search naming the same sites after a delete.
void SiteStore::DropSearchHit(int position) {
    std::vector<std::string> kept;
    kept.reserve(searchHits_.size());
    for (const std::string& hit : searchHits_) {
        const auto value = RecordNumberValue(hit);
        if (!value) {
            kept.push_back(hit);
        } else if (*value > position) {
            kept.push_back(std::to_string(*value - 1));
        } else if (*value < position) {
            kept.push_back(hit);
        }
    }
    searchHits_ = std::move(kept);
}

int SiteStore::FindSiteLine(const std::string& Number) const {
    // The last line carrying the number wins, so the scan runs backwards.
    for (std::size_t k = siteLines_.size(); k-- > 0;) {
        const std::string_view line = siteLines_[k];
        if (line.substr(0, line.find('|')) == Number) return static_cast<int>(k);
    }
    return -1;
}

void SiteStore::SearchSites(const std::string& text, bool byName, bool byAddress, bool byUser, bool byEmail) {
    SearchSites(text, std::string(), byName, byAddress, byUser, byEmail);
}

void SiteStore::SearchSites(const std::string& text, const std::string& windowsText, bool byName, bool byAddress,
                            bool byUser, bool byEmail) {
    searchHits_.clear();
    const bool wanted[5] = {false, byName, byAddress, byUser, byEmail};
    int lastWanted = 0;
    for (int field = 1; field <= 4; ++field)
        if (wanted[field]) lastWanted = field;
    if (lastWanted == 0) return;

    for (std::size_t position = 0; position < siteLines_.size(); ++position) {
        const std::string_view line = siteLines_[position];
        bool hit = false;
        // Walks the fields in place, as far as the last criterion that is on.
        std::size_t start = line.find('|');
        for (int field = 1; field <= lastWanted; ++field) {
            if (start == std::string_view::npos) {
                if (wanted[field]) throw ListIndexError(field);
                continue;
            }
            ++start;
            const std::size_t end = line.find('|', start);
            if (wanted[field] && !text.empty()) {
                const std::string_view value =
                    line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
                if (value.find(text) != std::string_view::npos) hit = true;
                // A field written on Windows holds the text as Windows-1252 bytes.
                else if (!windowsText.empty() && value.find(windowsText) != std::string_view::npos &&
                         !IsUtf8Text(value))
                    hit = true;
            }
            start = end;
        }
        if (hit) searchHits_.push_back(std::to_string(position));
    }
}

void SiteStore::SaveSiteFiles() {
    RequireCompleteStore();
    bool passwordsReplaced = false;
    WriteSiteFiles(passwordsReplaced);
}

void SiteStore::SaveSettings() {
    IniFile settings(SettingsPath());
    settings.WriteText("default", "email", DefaultEmail);
    settings.WriteText("default", "user", DefaultUser);
    settings.WriteText("default", "web", WebPrefix);
    settings.WriteBool("main", "tray", MinimizeToTray);
    settings.WriteBool("main", "exit", ConfirmExit);
    settings.WriteBool("visual", "splash", ShowSplash);
    settings.WriteBool("visual", "flat", FlatButtons);
}
