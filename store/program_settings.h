// The program's settings values ("default", "main" and "visual" in
// settings.cvl), as the Settings dialog shows and hands them back, with the
// bounds each is kept within.
#pragma once

#include <string>

class IniFile;

// How long a copied password stays on the clipboard, in seconds ("main"
// "clearclipboard"); 0 keeps it until the program ends.
constexpr int kDefaultClearClipboardSeconds = 30;
constexpr int kLongestClearClipboardSeconds = 3600;

// Idle minutes after which an open vault locks by itself ("main"
// "lockminutes"); 0 never locks it.
constexpr int kDefaultLockMinutes = 10;
constexpr int kLongestLockMinutes = 1440;

// The settings values, as the Settings dialog shows and hands them back.
struct ProgramSettings {
    std::string WebPrefix, DefaultUser, DefaultEmail;
    bool MinimizeToTray = false, ConfirmExit = false, ShowSplash = false, FlatButtons = false;
    int ClearClipboardSeconds = kDefaultClearClipboardSeconds;
    int LockMinutes = kDefaultLockMinutes;
};

// The values as settings hold them; a value beyond its bounds is taken at the bound.
ProgramSettings ReadProgramSettings(const IniFile& settings);

// The values kept within their bounds.
ProgramSettings BoundedSettings(ProgramSettings values);

// Writes the values into settings (saved with them). The default user name
// and e-mail only when withDefaults (a vault keeps them elsewhere); the
// clipboard delay and the lock minutes only once the file has them or they
// differ from their defaults.
void WriteProgramSettings(IniFile& settings, const ProgramSettings& values, bool withDefaults);
