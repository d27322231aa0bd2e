// Small text helpers shared by every reader and writer of a record line.
#pragma once

#include <string>
#include <vector>

class TTbfunc {
public:
    // Cuts text at every character equal to the whole delimiter; always one
    // field more than there are delimiters.
    std::vector<std::string> Split(const std::string& text, const std::string& delimiter);
    // Today's local date as dd.mm.yyyy.
    std::string TodayText();
};

// Field `index` of a split record line. A line with too few fields throws
// StoreError "List index out of bounds (index)".
const std::string& FieldAt(const std::vector<std::string>& fields, int index);
