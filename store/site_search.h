// The search over the site list: which record lines hold a text in the
// fields asked for, and keeping the hits naming the same sites when the list
// is read again or a site is deleted.
#pragma once

#include <string>
#include <vector>

#include "store/line_list.h"
#include "store/record_line.h"
#include "store/search_hits.h"

struct SiteSearch {
    std::string text;
    // The text as Windows-1252 bytes, or empty when it has no such form: a
    // field written on Windows (not valid UTF-8) also matches it.
    std::string windowsText;
    bool byName = false, byAddress = false, byUser = false, byEmail = false;
};

// The lines (with their shapes, LineList::Marks(&ShapeOf)) that hold the
// text in a wanted field, byte for byte, into hits in line order. A line
// without every field the search reads ends the search there with
// ListIndexError, after the hits before it.
void SearchSiteLines(const LineList& siteLines, const RecordShape* shapes, const SiteSearch& search,
                     SearchHitList& hits);

// The record numbers of the sites the hits name.
std::vector<std::string> SearchHitNumbers(const SearchHitList& hits, const LineList& siteLines);
// The hits naming those numbers' sites again, after a new read.
void FindSearchHits(const LineList& siteLines, const std::vector<std::string>& numbers, SearchHitList& hits);
// The hits after the line at position was deleted.
void DropSearchHit(SearchHitList& hits, int position);
