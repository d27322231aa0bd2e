// The store's error texts, made in one place so every reader and writer
// words them the same way.
#pragma once

#include <string>

#include "sitestore.h"

// "Cannot open file "<path>". <reason>"
StoreError CannotOpenError(const std::string& path, int errorNumber);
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
