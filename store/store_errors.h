// The store's error texts, made in one place so every reader and writer
// words them the same way.
#pragma once

#include <stdexcept>
#include <string>

// Every failure the store reports; what() is the text shown to the user.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A change refused because the files on disk were no longer those the store
// last read or wrote; the store has read them again before this is thrown.
class FilesChangedError : public StoreError {
public:
    using StoreError::StoreError;
};

// A change refused, or a load that found no whole pair, because
// passwords.cvl and encoded.cvl on disk do not belong together yet: another
// program (a sync tool) has brought one of them and not the other.
class PairIncompleteError : public StoreError {
public:
    PairIncompleteError();
};

// A site operation refused because the vault is locked: no key is in
// memory, so the sites can be neither read nor written.
class VaultLockedError : public StoreError {
public:
    VaultLockedError();
};

// "Cannot open file "<path>". <reason>"
StoreError CannotOpenError(const std::string& path, int errorNumber);
// The same with a reason of the program's own, where no call of the system
// failed and so no system text fits.
StoreError CannotOpenError(const std::string& path, const std::string& reason);
// The reason given for a named pipe, socket or device at a data file's name.
inline constexpr const char* kNotARegularFile = "Not a regular file";
// "Cannot create file "<path>". <reason>"
StoreError CannotCreateError(const std::string& path, int errorNumber);
// "Stream write error"
StoreError StreamWriteError();
// A file whose bytes could not all be written (or flushed) to disk, in the
// user's words: "The disk holding "<path>" is full, so it could not be
// written" for a full disk or quota, "Cannot write file "<path>". <reason>"
// for any other reason the system gave, "Stream write error" with none.
StoreError WriteFailedError(const std::string& path, int errorNumber);
// "Unable to write to <path>"
StoreError UnableToWriteError(const std::string& path);
// "List index out of bounds (<index>)"
StoreError ListIndexError(long long index);
// "'<text>' is not a valid boolean value"
StoreError BooleanTextError(const std::string& text);
// "The site numbered <number> is no longer in the files, so it was not saved"
StoreError SiteGoneError(const std::string& number);
