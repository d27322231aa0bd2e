// Where the program and its native messaging host meet, and how the browsers
// find the host: the local socket of a data folder, and the host manifests
// that name the host and the one extension allowed to start it.
#pragma once

#include <string>
#include <vector>

// The native messaging host's name, as the extension asks for it.
inline constexpr const char* kNativeHostName = "org.tamberly.corvalen";
// The extension's fixed ids: Chromium's follows from the public key in its
// manifest, Firefox's is set there.
inline constexpr const char* kChromiumExtensionId = "dpelcnbbklbmoogbpngopdionilcedjc";
inline constexpr const char* kFirefoxExtensionId = "corvalen@tamberly.org";

// The socket the program listens on for the browser channel of the data
// folder (its real path): in the user's runtime folder ($XDG_RUNTIME_DIR,
// else /tmp), named after the user and a digest of the folder.
std::string BrowserSocketPath(const std::string& realFolder);

// A browser's host manifest: where it goes under the user's home and what it says.
struct HostManifestPlace {
    std::string browser;  // "Chromium", "Google Chrome", "Firefox"
    std::string path;
    bool firefox = false;
};
std::vector<HostManifestPlace> HostManifestPlaces(const std::string& home);
std::string HostManifestText(const std::string& hostPath, bool firefox);

// Writes the manifest for every browser, naming hostPath (absolute); returns
// the files written. Throws StoreError when one cannot be written.
std::vector<std::string> InstallHostManifests(const std::string& home, const std::string& hostPath);
// Removes the manifests InstallHostManifests writes; returns those removed.
std::vector<std::string> UninstallHostManifests(const std::string& home);
