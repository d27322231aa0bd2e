/*
 * Moves the settings values between an IniFile and a ProgramSettings. Reading ends in
 * BoundedSettings, so values from a file are within their limits, while writing stores them as
 * given. Each key's section and name must match between the reader and the writer, or a saved
 * value would not be found again.
 */
#include "store/program_settings.h"

#include <algorithm>

#include "store/ini_file.h"

// A missing switch reads as true, although a fresh ProgramSettings holds false for all four.
ProgramSettings ReadProgramSettings(const IniFile& settings) {
    ProgramSettings values;
    values.DefaultEmail = settings.ReadText("default", "email", "");
    values.DefaultUser = settings.ReadText("default", "user", "");
    values.WebPrefix = settings.ReadText("default", "web", "");
    values.MinimizeToTray = settings.ReadBool("main", "tray", true);
    values.ConfirmExit = settings.ReadBool("main", "exit", true);
    values.ShowSplash = settings.ReadBool("visual", "splash", true);
    values.FlatButtons = settings.ReadBool("visual", "flat", true);
    values.ClearClipboardSeconds = settings.ReadInt("main", "clearclipboard", kDefaultClearClipboardSeconds);
    values.LockMinutes = settings.ReadInt("main", "lockminutes", kDefaultLockMinutes);
    return BoundedSettings(std::move(values));
}

ProgramSettings BoundedSettings(ProgramSettings values) {
    // 5000 becomes 3600, and a negative value becomes 0, which turns the clearing off.
    values.ClearClipboardSeconds = std::clamp(values.ClearClipboardSeconds, 0, kLongestClearClipboardSeconds);
    values.LockMinutes = std::clamp(values.LockMinutes, 0, kLongestLockMinutes);
    return values;
}

void WriteProgramSettings(IniFile& settings, const ProgramSettings& values, bool withDefaults) {
    if (withDefaults) {
        settings.SetText("default", "email", values.DefaultEmail);
        settings.SetText("default", "user", values.DefaultUser);
    }
    settings.SetText("default", "web", values.WebPrefix);
    settings.SetBool("main", "tray", values.MinimizeToTray);
    settings.SetBool("main", "exit", values.ConfirmExit);
    settings.SetBool("visual", "splash", values.ShowSplash);
    settings.SetBool("visual", "flat", values.FlatButtons);
    // A file that never had the clipboard key keeps its lines as they
    // were until the delay is changed from its default.
    if (settings.HasKey("main", "clearclipboard") || values.ClearClipboardSeconds != kDefaultClearClipboardSeconds)
        settings.SetInt("main", "clearclipboard", values.ClearClipboardSeconds);
    // Once the key exists it is written even for the default; otherwise going back to the default
    // would leave the old number standing.
    if (settings.HasKey("main", "lockminutes") || values.LockMinutes != kDefaultLockMinutes)
        settings.SetInt("main", "lockminutes", values.LockMinutes);
}
