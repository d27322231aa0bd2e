// The result of one fill of the site lists: for each placed site, its line
// position, its record number and its Subscribed value. The texts stay in the
// store and are read when shown, so the main list and the compact list share
// one fill.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_line.h"

class SiteStore;
class StoreError;

class SiteRows {
public:
    // Rows for every line of the store, in line order.
    static std::shared_ptr<const SiteRows> AllSites(const SiteStore& store);
    // Rows for the store's search hits, in their order. A hit that names no
    // line of the store (the lines changed since the search) is left out.
    static std::shared_ptr<const SiteRows> SearchResults(const SiteStore& store);

    int Count() const { return int(rows_.size()); }
    int LinePosition(int row) const { return rows_[row].line; }
    // The record number the row was filled with.
    const std::string& Number(int row) const { return rows_[row].number; }
    // A field of the row's record line; empty when the line lacks it.
    std::string_view Field(int row, int field) const;
    // The decoded password, its first maxBytes bytes or more; empty when
    // the site has no encoded line.
    std::string Password(int row, std::size_t maxBytes = std::string::npos) const;
    // "yes", "no", or empty when the Subscribed field is unreadable.
    const char* SubscribedText(int row) const;

    // The text of the first damaged line met while filling.
    const std::optional<std::string>& FirstError() const { return firstError_; }

private:
    struct Row {
        std::string number;  // the row's key; short, so kept inside the row
        int line = 0;
        std::int8_t subscribed = -1;  // 1 true, 0 false, -1 unreadable
    };
    explicit SiteRows(const SiteStore& store) : store_(store) {}
    void Place(int line);
    void NoteError(const StoreError& error);
    std::string_view Line(int row) const;

    const SiteStore& store_;
    std::vector<Row> rows_;
    std::optional<std::string> firstError_;
};

// The order of rows sorted by one column, ascending, letters a-z compared as
// A-Z, ties keeping the order given. Column numbers as in the site list.
std::vector<int> SortedOrder(const SiteRows& rows, int column, const std::vector<int>& currentOrder);

// The text a site-list column shows for a row (bytes of the store); of a
// long text, its first maxBytes bytes or a little more.
std::string ColumnBytes(const SiteRows& rows, int row, int column, std::size_t maxBytes = std::string::npos);
