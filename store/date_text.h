// The date form of a record line's date fields.
#pragma once

#include <string>

// dd.mm.yyyy with leading zeros, e.g. 05.03.2007.
std::string DateText(int day, int month, int year);
