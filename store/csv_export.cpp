#include "store/csv_export.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/Coders.h"
#include "store/csv_text.h"
#include "store/record_line.h"
#include "store/sitestore.h"
#include "store/store_errors.h"
#include "store/text_bytes.h"

namespace {

std::string Field(std::string_view line, int index) {
    return StoredTextAsUtf8(RecordView(line, index + 1).Field(index));
}

std::string Notes(std::string_view line) {
    std::string notes;
    const std::string email = Field(line, 4);
    if (!email.empty()) notes += "E-mail: " + email + "\n";
    try {
        notes += ReadBoolText(Field(line, 5)) ? "Newsletter: yes\n" : "Newsletter: no\n";
    } catch (const StoreError&) {
        // A field that is no boolean text says nothing about the newsletter.
    }
    notes += "Added: " + Field(line, 6) + "\nChanged: " + Field(line, 7);
    return notes;
}

std::string PlainPassword(std::string_view coded) { return StoredTextAsUtf8(DecodePassword(coded)); }

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string SitesAsCsv(const LineList& siteLines, const LineList& codedPasswords) {
    std::string csv = CsvRowText({"Group", "Title", "Username", "Password", "URL", "Notes"});
    for (std::size_t k = 0; k < siteLines.size(); ++k) {
        const std::string_view line = siteLines[k];
        const std::string password = k < codedPasswords.size() ? PlainPassword(codedPasswords[k]) : std::string();
        csv += CsvRowText({"", Field(line, 1), Field(line, 3), password, Field(line, 2), Notes(line)});
    }
    return csv;
}

void WritePrivateFile(const std::string& path, std::string_view bytes) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) throw CannotCreateError(path, EISDIR);
    // mkostemp makes the file with O_EXCL and mode 0600 whatever the umask.
    std::string tempPath = FolderOf(path) + "/.corvalen-export-XXXXXX";
    const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
    if (fd < 0) throw CannotCreateError(path, errno);
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
        ::unlink(tempPath.c_str());
        throw StreamWriteError();
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const int reason = errno;
        ::unlink(tempPath.c_str());
        throw CannotCreateError(path, reason);
    }
}
