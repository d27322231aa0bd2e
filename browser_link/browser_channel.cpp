/*
 * Works out the socket path on which the program and its browser host meet, and places or removes
 * the manifests that lead browsers to the host. The path depends only on the folder, the user id
 * and the runtime folder found, so both ends must derive it by the same steps. Installing and
 * uninstalling walk one list of places, so an entry added there serves both.
 */
#include "browser_link/browser_channel.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "store/safe_write.h"
#include "store/store_errors.h"

std::string BrowserSocketPath(const std::string& realFolder) {
    // The zero byte cannot occur in a path, so it keeps folder and user id apart: "/a1" with 2 and
    // "/a" with 12 hash differently.
    const std::string key = realFolder + '\0' + std::to_string(::getuid());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    char hex[33];
    // Half of the digest, 16 bytes, becomes 32 digits and a zero. The name stays short because a
    // socket address has little room, and the host's Connect refuses a path that does not fit.
    sodium_bin2hex(hex, sizeof hex, digest, 16);
    // Only a folder of the user's own, as the desktop makes it.
    const auto usersOwn = [](const std::string& path) {
        struct stat info {};
        return path.size() > 1 && path[0] == '/' && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
               info.st_uid == ::getuid();
    };
    std::string folder = "/tmp";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Where the session named no runtime folder, the program makes the one Qt
    // falls back on (private to the user); the host, started by a browser
    // with the same environment, looks there too.
    const std::string fallback = "/tmp/runtime-" + std::to_string(::getuid());
    // The fallback is tried only when the variable is unset. One that is set but fails the check
    // leaves the socket in /tmp.
    if (runtime && usersOwn(runtime))
        folder = runtime;
    else if (!runtime && usersOwn(fallback))
        folder = fallback;
    return folder + "/corvalen-browser-" + std::to_string(::getuid()) + "-" + hex;
}

std::vector<HostManifestPlace> HostManifestPlaces(const std::string& home) {
    const std::string file = std::string("/") + kNativeHostName + ".json";
    return {
        {"Chromium", home + "/.config/chromium/NativeMessagingHosts" + file, false},
        {"Google Chrome", home + "/.config/google-chrome/NativeMessagingHosts" + file, false},
        {"Firefox", home + "/.mozilla/native-messaging-hosts" + file, true},
    };
}

std::string HostManifestText(const std::string& hostPath, bool firefox) {
    nlohmann::json manifest = {
        {"name", kNativeHostName},
        {"description", "Corvalen: the accounts of the page's own site"},
        {"path", hostPath},
        {"type", "stdio"},
    };
    // Firefox names the extensions it admits by id, Chromium browsers by origin, with the closing
    // slash.
    if (firefox)
        manifest["allowed_extensions"] = {kFirefoxExtensionId};
    else
        manifest["allowed_origins"] = {std::string("chrome-extension://") + kChromiumExtensionId + "/"};
    return manifest.dump(2) + "\n";
}

std::vector<std::string> InstallHostManifests(const std::string& home, const std::string& hostPath) {
    std::vector<std::string> written;
    for (const HostManifestPlace& place : HostManifestPlaces(home)) {
        // The folders are created even where the browser has none yet. The first failure throws,
        // and manifests already written stay in place.
        std::error_code failure;
        std::filesystem::create_directories(std::filesystem::path(place.path).parent_path(), failure);
        if (failure) throw StoreError("Cannot create file " + place.path);
        WriteFileSafely(place.path, HostManifestText(hostPath, place.firefox));
        written.push_back(place.path);
    }
    return written;
}

std::vector<std::string> UninstallHostManifests(const std::string& home) {
    std::vector<std::string> removed;
    // A manifest that was not there, or could not be deleted, is simply left out of the result.
    for (const HostManifestPlace& place : HostManifestPlaces(home))
        if (::unlink(place.path.c_str()) == 0) removed.push_back(place.path);
    return removed;
}
