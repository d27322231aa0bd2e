/*
 * Splits text into fields, reads one field with a bounds check, and writes dates as dd.mm.yyyy.
 */
#include "store/tb_functions.h"

#include <cstdio>
#include <ctime>

#include "store/date_text.h"
#include "store/record_line.h"
#include "store/store_errors.h"

// Empty fields are kept: "a||b" split at "|" gives "a", "" and "b", and an empty text gives one
// empty field.
std::vector<std::string> TTbfunc::Split(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> fields;
    // Only a one-character delimiter can ever equal a single character of the text.
    if (delimiter.size() != 1) {
        fields.push_back(text);
        return fields;
    }
    std::size_t delimiters[64];
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = FindSeparators(text, delimiter[0], start, delimiters, std::size(delimiters));
        for (std::size_t k = 0; k < found; ++k) {
            fields.emplace_back(text, start, delimiters[k] - start);
            start = delimiters[k] + 1;
        }
        // A full array of 64 may mean more separators follow, so the search resumes at start;
        // fewer means the text is used up.
        if (found < std::size(delimiters)) break;
    }
    fields.emplace_back(text, start);
    return fields;
}

std::string TTbfunc::TodayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0 and tm_year from 1900.
    return DateText(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

std::string DateText(int day, int month, int year) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
    return text;
}

// The reference points into fields, so it is valid only while that vector lives unchanged.
const std::string& FieldAt(const std::vector<std::string>& fields, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) throw ListIndexError(index);
    return fields[static_cast<std::size_t>(index)];
}
