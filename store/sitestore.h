// The site store: the record lines, their encoded passwords, the last search
// and the settings, kept in step with the three data files in one folder.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Every failure the store reports; what() is the text shown to the user.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a record field as a boolean text: a decimal number (true unless zero)
// or "true"/"false" in any case. Throws StoreError "'%s' is not a valid boolean value".
bool ReadBoolText(const std::string& text);

class SiteStore {
public:
    // dataFolder holds passwords.cvl, encoded.cvl and settings.cvl.
    explicit SiteStore(std::string dataFolder);

    const std::vector<std::string>& SiteLines() const { return siteLines_; }
    const std::vector<std::string>& CodedPasswords() const { return codedPasswords_; }
    const std::vector<std::string>& SearchHits() const { return searchHits_; }
    int NextNumber() const { return nextNumber_; }
    int SiteTotal() const { return siteTotal_; }
    const std::string& DataFolder() const { return dataFolder_; }

    std::string WebPrefix, DefaultUser, DefaultEmail;
    bool MinimizeToTray = false, ConfirmExit = false, ShowSplash = false, FlatButtons = false;

    void LoadRegs();
    void AddSite(const std::string& SiteName, const std::string& SiteAddress, const std::string& UserName,
                 const std::string& Email, bool Subscribed, const std::string& Password);
    void UpdateSite(int position, const std::string& Number, const std::string& SiteName,
                    const std::string& SiteAddress, const std::string& UserName, const std::string& Email,
                    bool Subscribed, const std::string& DateAdded, const std::string& DateChanged,
                    const std::string& Password);
    bool DeleteSite(const std::string& Number);
    int FindSiteLine(const std::string& Number) const;
    void SearchSites(const std::string& text, bool byName, bool byAddress, bool byUser, bool byEmail);
    // The same search, where a field written on Windows (not valid UTF-8)
    // also matches windowsText: the searched text as Windows-1252 bytes, or
    // empty when it has no such form. Matching stays byte for byte.
    void SearchSites(const std::string& text, const std::string& windowsText, bool byName, bool byAddress,
                     bool byUser, bool byEmail);
    void SaveSiteFiles();
    void SaveSettings();

    // False before LoadRegs and after a LoadRegs that could not read both data
    // files in full (or found them out of step). Such a store refuses
    // AddSite, UpdateSite, DeleteSite and SaveSiteFiles, so that stored sites
    // are never overwritten from incomplete lists; SaveSettings stays allowed.
    bool LoadedCompletely() const { return loadState_ == LoadState::Complete; }

private:
    enum class LoadState { NotLoaded, Complete, Incomplete };

    std::string PasswordsPath() const;
    std::string EncodedPath() const;
    std::string SettingsPath() const;
    void FinishInterruptedSave() const;
    void ReadSettings();
    void RequireCompleteStore() const;
    long long NumberForNewSite() const;
    void NoteNumber(std::string_view numberText);
    void WriteSiteFiles(bool& passwordsReplaced);
    void SaveSiteFilesOrUndo(const std::function<void()>& undoInMemory);
    void DropSearchHit(int position);

    std::string dataFolder_;
    std::vector<std::string> siteLines_, codedPasswords_, searchHits_;
    int nextNumber_ = 0;
    int siteTotal_ = 0;
    LoadState loadState_ = LoadState::NotLoaded;
    // The highest record number in siteLines_, so a new site's number stays
    // unique even when the stored "next" counter is stale.
    long long highestNumber_ = -1;
    bool anyNumber_ = false;
};
