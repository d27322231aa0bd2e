// The store's error texts, made in one place so every reader and writer
// words them the same way.
#pragma once

#include <string>

#include "store/sitestore.h"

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
// "Unable to write to <path>"
StoreError UnableToWriteError(const std::string& path);
// "List index out of bounds (<index>)"
StoreError ListIndexError(long long index);
// "'<text>' is not a valid boolean value"
StoreError BooleanTextError(const std::string& text);
