#include "store/site_search.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "store/record_line.h"
#include "store/store_errors.h"
#include "store/text_bytes.h"

void SearchSiteLines(const LineList& siteLines, const RecordShape* shapes, const SiteSearch& search,
                     SearchHitList& hits) {
    hits.Clear();
    const std::string& text = search.text;
    const std::string& windowsText = search.windowsText;
    const bool byName = search.byName, byAddress = search.byAddress, byUser = search.byUser,
               byEmail = search.byEmail;
    // The fields a search can look in, by their place in the line.
    constexpr int kFirstSearched = kSiteNameField, kLastSearched = kEmailField;
    bool wanted[kLastSearched + 1] = {};
    wanted[kSiteNameField] = byName;
    wanted[kSiteAddressField] = byAddress;
    wanted[kUserNameField] = byUser;
    wanted[kEmailField] = byEmail;
    int lastWanted = -1;
    for (int field = kFirstSearched; field <= kLastSearched; ++field)
        if (wanted[field]) lastWanted = field;
    if (lastWanted < 0) return;

    // A line without every field the search reads ends the search there with
    // an error, after the hits before it; the line shapes show where.
    const std::size_t count = siteLines.size();
    std::size_t end = 0;
    while (end < count && ShapeFields(shapes[end]) > lastWanted) ++end;

    // A field never holds a bar, so a text with one is found nowhere; one
    // without a bar that occurs in a run of wanted fields occurs in one of them.
    const bool findText = !text.empty() && text.find('|') == std::string::npos;
    const bool findWindowsText = !text.empty() && !windowsText.empty() && windowsText.find('|') == std::string::npos;
    std::vector<std::pair<int, int>> runs;
    for (int field = kFirstSearched; field <= lastWanted; ++field) {
        if (!wanted[field]) continue;
        if (!runs.empty() && runs.back().second == field - 1) runs.back().second = field;
        else runs.emplace_back(field, field);
    }

    if (findText || findWindowsText) {
        std::size_t bars[kRecordFieldCount];
        for (std::size_t position = 0; position < end; ++position) {
            const std::string_view line = siteLines[position];
            const std::size_t found = FindSeparators(line, '|', 0, bars, std::size_t(lastWanted) + 1);
            const auto fieldBegin = [&](int field) { return bars[field - 1] + 1; };
            const auto fieldEnd = [&](int field) { return std::size_t(field) < found ? bars[field] : line.size(); };
            bool hit = false;
            for (const auto& [first, last] : runs) {
                if (findText &&
                    FindText(line.substr(fieldBegin(first), fieldEnd(last) - fieldBegin(first)), text) !=
                        std::string_view::npos) {
                    hit = true;
                    break;
                }
                // A field written on Windows holds the text as Windows-1252 bytes.
                for (int field = first; findWindowsText && !hit && field <= last; ++field) {
                    const std::string_view value = line.substr(fieldBegin(field), fieldEnd(field) - fieldBegin(field));
                    hit = FindText(value, windowsText) != std::string_view::npos && !IsUtf8Text(value);
                }
                if (hit) break;
            }
            if (hit) hits.Add(int(position));
        }
    }
    if (end < count) {
        int missing = kFirstSearched;
        while (!wanted[missing] || missing < ShapeFields(shapes[end])) ++missing;
        throw ListIndexError(missing);
    }
}

std::vector<std::string> SearchHitNumbers(const SearchHitList& hits, const LineList& siteLines) {
    std::vector<std::string> numbers;
    for (std::size_t k = 0; k < hits.size(); ++k) {
        const int position = hits.Position(k);
        if (position >= 0 && static_cast<std::size_t>(position) < siteLines.size())
            numbers.emplace_back(RecordNumberField(siteLines[static_cast<std::size_t>(position)]));
    }
    return numbers;
}

// Each number names the line FindSiteLine gives for it (the last that
// carries it); the hits are those lines, once each, in line order. One pass
// over the lines serves any number of hits.
void FindSearchHits(const LineList& siteLines, const std::vector<std::string>& numbers, SearchHitList& hits) {
    hits.Clear();
    if (numbers.empty()) return;
    const std::unordered_set<std::string_view> wanted(numbers.begin(), numbers.end());
    std::unordered_map<std::string_view, int> lastLine;
    for (std::size_t position = 0; position < siteLines.size(); ++position) {
        const std::string_view number = RecordNumberField(siteLines[position]);
        if (wanted.count(number)) lastLine[number] = int(position);
    }
    std::vector<int>& positions = hits.Positions();
    for (const auto& found : lastLine) positions.push_back(found.second);
    std::sort(positions.begin(), positions.end());
}

// Keeps the last search naming the same sites after a delete.
void DropSearchHit(SearchHitList& hits, int position) {
    std::vector<int>& positions = hits.Positions();
    std::size_t kept = 0;
    for (const int hit : positions) {
        if (hit != position) positions[kept++] = hit > position ? hit - 1 : hit;
    }
    positions.resize(kept);
}
