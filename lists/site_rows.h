// The result of one fill of the site lists: for each placed site, its line
// position, its record number and its Subscribed value. The texts stay in the
// store and are read when shown, so the main list and the compact list share
// one fill.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/line_list.h"
#include "store/record_line.h"

class KeyRanker;
class SiteStore;
class StoreError;

class SiteRows {
public:
    // Rows for every line of the store, in line order.
    static std::shared_ptr<const SiteRows> AllSites(const SiteStore& store);
    // Rows for the store's search hits, in their order. A hit that names no
    // line of the store (the lines changed since the search) is left out.
    static std::shared_ptr<const SiteRows> SearchResults(const SiteStore& store);

    int Count() const { return count_; }
    int LinePosition(int row) const { return allSites_ ? row : lines_[std::size_t(row)]; }
    // The record number the row was filled with.
    std::string Number(int row) const;
    // A field of the row's record line; empty when the line lacks it.
    std::string_view Field(int row, int field) const;
    // The decoded password, its first maxBytes bytes or more; empty when
    // the site has no encoded line.
    std::string Password(int row, std::size_t maxBytes = std::string::npos) const;
    // "yes", "no", or empty when the Subscribed field is unreadable.
    const char* SubscribedText(int row) const;

    // The text of the first damaged line met while filling.
    const std::optional<std::string>& FirstError() const { return firstError_; }

    ~SiteRows();

    // For each row, the place of its column text among the column's distinct
    // texts compared as SortedOrder compares them (rows with equal texts
    // share a place). Made at the first call for a column, at once (ranks
    // MakeRanksAhead began are given up), unless MakeRanksAhead made them,
    // and kept with the rows, which the store's next change replaces.
    const PageArray<std::uint32_t>& KeyRanks(int column) const;
    // Goes on making a column's ranks for about budget, so that its first
    // sort need not, the lean way: slower than at once, but with little
    // memory beside the ranks; true once they are made.
    bool MakeRanksAhead(int column, std::chrono::steady_clock::duration budget) const;
    bool HasKeyRanks(int column) const { return keyRanks_[std::size_t(column)].size() == std::size_t(count_); }
    // Frees every column's ranks and those begun ahead, before the next fill
    // is made beside these rows; a later sort makes them again.
    void DropKeyRanks() const;

private:
    SiteRows(const SiteStore& store, bool allSites);
    void Place(int line, std::string_view text, RecordShape shape);
    void NoteError(const StoreError& error);
    std::string_view Line(int row) const;

    // Per row: bits 0 and 1 its Subscribed value (0 false, 1 true, 2
    // unreadable); kOddNumber set when its number is a text of oddNumbers_.
    static constexpr std::uint8_t kOddNumber = 4;

    const SiteStore& store_;
    const bool allSites_;
    int count_ = 0;
    // The line of each row; rows of all sites are their lines.
    PageArray<std::int32_t> lines_;
    // The record number of each row as a number, where its text is the
    // number's shortest decimal form; else the place of the text in oddNumbers_.
    PageArray<std::int32_t> numbers_;
    PageArray<std::uint8_t> flags_;
    std::vector<std::string> oddNumbers_;
    std::optional<std::string> firstError_;
    mutable std::array<PageArray<std::uint32_t>, 6> keyRanks_;
    // Ranks begun ahead and not yet made.
    mutable std::array<std::unique_ptr<KeyRanker>, 6> rankers_;
};

// The order of rows sorted by one column, ascending, letters a-z compared as
// A-Z, ties keeping the order given. Column numbers as in the site list.
std::vector<int> SortedOrder(const SiteRows& rows, int column, const std::vector<int>& currentOrder);
// The same for count rows in the order current (fill order when null),
// written to sorted.
void SortRows(const SiteRows& rows, int column, const int* current, std::size_t count, int* sorted);

// The text a site-list column shows for a row (bytes of the store); of a
// long text, its first maxBytes bytes or a little more.
std::string ColumnBytes(const SiteRows& rows, int row, int column, std::size_t maxBytes = std::string::npos);
