/*
 * Builds the store's exceptions and returns them, leaving the throw to the caller, as FieldAt does
 * with ListIndexError. System failures arrive as an errno value and are put into words here, while
 * the two constructors at the end carry fixed texts.
 */
#include "store/store_errors.h"

#include <cerrno>
#include <cstring>

StoreError CannotOpenError(const std::string& path, int errorNumber) {
    // The number comes in as an argument because errno itself may be changed by any library call
    // made since the failure.
    return StoreError("Cannot open file \"" + path + "\". " + std::strerror(errorNumber));
}

StoreError CannotOpenError(const std::string& path, const std::string& reason) {
    return StoreError("Cannot open file \"" + path + "\". " + reason);
}

StoreError CannotCreateError(const std::string& path, int errorNumber) {
    return StoreError("Cannot create file \"" + path + "\". " + std::strerror(errorNumber));
}

StoreError StreamWriteError() { return StoreError("Stream write error"); }

StoreError WriteFailedError(const std::string& path, int errorNumber) {
    // EDQUOT can come while the disk still has room for others; both cases get the same text.
    if (errorNumber == ENOSPC || errorNumber == EDQUOT)
        return StoreError("The disk holding \"" + path + "\" is full, so it could not be written");
    // Zero means the system gave no reason, and strerror(0) would describe a success. The path is
    // dropped from the text here.
    if (errorNumber == 0) return StreamWriteError();
    return StoreError("Cannot write file \"" + path + "\". " + std::strerror(errorNumber));
}

StoreError UnableToWriteError(const std::string& path) { return StoreError("Unable to write to " + path); }

// The index is signed, so a negative one is shown as it was given: -1 ends in "(-1)".
StoreError ListIndexError(long long index) {
    return StoreError("List index out of bounds (" + std::to_string(index) + ")");
}

StoreError BooleanTextError(const std::string& text) {
    return StoreError("'" + text + "' is not a valid boolean value");
}

StoreError SiteGoneError(const std::string& number) {
    return StoreError("The site numbered " + number + " is no longer in the files, so it was not saved");
}

// A handler for this type must stand before one for StoreError, which would catch it first.
PairIncompleteError::PairIncompleteError()
    : StoreError("The data files are still being changed by another program: \"passwords.cvl\" and "
                 "\"encoded.cvl\" do not belong together yet (a sync tool has brought one of them but not the "
                 "other). Corvalen keeps showing the sites as they were and takes the new files as soon as both "
                 "have arrived; until then no change is saved") {}

VaultLockedError::VaultLockedError()
    : StoreError("The sites are locked: give the master password to open them") {}
