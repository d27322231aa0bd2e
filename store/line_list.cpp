/*
 * Holds a file's lines as positions in its read bytes, with changed texts stored apart, so an edit
 * leaves those bytes untouched. Parse records where lines start; from then on a line is a 32-bit
 * entry, either a read line's number or, with the top bit set, an index into changed_. Positions
 * below prefix_ have no stored entry until a change there makes SpellOut write them out. Edits
 * keep entries_, changed_ and, once a marker is set, marks_ in step; Replace and Erase return what
 * UndoReplace, UndoErase or Release needs. WritePieces walks the entries to produce the file.
 */
#include "store/line_list.h"

#include <sodium.h>

#include <cstring>
#include <limits>

// at may equal the size, which appends. Inserting 9 at 1 in {5, 6} grows it to {5, 6, 9}, shifts
// one value to {5, 6, 6}, then stores 9 to give {5, 9, 6}.
template <typename T>
void PageArray<T>::Insert(std::size_t at, T value) {
    push_back(value);
    std::memmove(data() + at + 1, data() + at, (size_ - 1 - at) * sizeof(T));
    data()[at] = value;
}

// at must be below the size. The capacity stays, so an Insert that undoes this needs no new
// memory.
template <typename T>
void PageArray<T>::Erase(std::size_t at) {
    std::memmove(data() + at, data() + at + 1, (size_ - 1 - at) * sizeof(T));
    --size_;
}

// Insert and Erase are defined in this file alone, so an element type used with them elsewhere
// must be listed here to link.
template class PageArray<std::uint8_t>;
template class PageArray<std::uint32_t>;
template class PageArray<std::uint64_t>;

// Parsing no bytes still stores one start, 0, which TextEnd reads.
LineList::LineList() { Parse(); }

LineList::LineList(FileBytes bytes) : read_(std::move(bytes)) { Parse(); }

LineList::LineList(LineList&& other) { *this = std::move(other); }

LineList& LineList::operator=(LineList&& other) {
    // Without this, the clear of other.changed_ below would drop the list's own changed lines.
    if (&other == this) return *this;
    read_.block = std::move(other.read_.block);
    read_.size = std::exchange(other.read_.size, 0);
    starts32_ = std::move(other.starts32_);
    starts64_ = std::move(other.starts64_);
    wide_ = std::exchange(other.wide_, false);
    readLines_ = std::exchange(other.readLines_, 0);
    crLfOnly_ = std::exchange(other.crLfOnly_, true);
    prefix_ = std::exchange(other.prefix_, 0);
    entries_ = std::move(other.entries_);
    changed_ = std::move(other.changed_);
    // A moved-from deque need not be empty, and the size of changed_ decides the index of the next
    // changed line.
    other.changed_.clear();
    marker_ = std::exchange(other.marker_, nullptr);
    marks_ = std::move(other.marks_);
    return *this;
}

LineList::LineList(std::string_view bytes) {
    read_.block = PageBuffer(bytes.size());
    if (!bytes.empty()) std::memcpy(read_.block.data(), bytes.data(), bytes.size());
    read_.size = bytes.size();
    Parse();
}

namespace {

// Stores one start more than there are lines, so that line k always reaches up to start k + 1.
// "a\r\nbc\n" gives starts 0, 3 and 6, two lines, and false because the second break is a bare LF.
template <typename Offset>
bool FindLineStarts(std::string_view text, PageArray<Offset>& starts, std::size_t& lines) {
    // A line takes at least one byte with its break, most take far more; the
    // room not used is never touched and so costs no memory.
    starts.Reserve(text.size() / 8 + 16);
    const char* const base = text.data();
    const char* next = base;
    const char* const end = base + text.size();
    bool crLfOnly = true;
    lines = 0;
    while (next < end && *next != '\0') {
        starts.push_back(Offset(next - base));
        ++lines;
        next = FindLineEnd(next, end);
        bool crLf = false;
        if (next < end && *next == '\r') {
            ++next;
            if (next < end && *next == '\n') {
                ++next;
                crLf = true;
            }
        } else if (next < end && *next == '\n') {
            ++next;
        }
        crLfOnly = crLfOnly && crLf;
    }
    // Where the text ends: the end of the last line's break.
    starts.push_back(Offset(next - base));
    return crLfOnly;
}

}  // namespace

void LineList::Parse() {
    // The last start can equal the size itself, so the size, not just the last index, must fit in
    // 32 bits.
    wide_ = read_.size > std::numeric_limits<std::uint32_t>::max();
    crLfOnly_ = wide_ ? FindLineStarts(ReadBytes(), starts64_, readLines_)
                      : FindLineStarts(ReadBytes(), starts32_, readLines_);
    // Positions are ints throughout the program, and changed lines are told
    // apart by the top bit of an entry.
    if (readLines_ >= kChanged) throw std::length_error("A data file holds more lines than the program can keep");
    prefix_ = readLines_;
}

std::string_view LineList::ReadLine(std::size_t line) const {
    const std::size_t start = ReadStart(line), next = ReadStart(line + 1);
    const char* const bytes = read_.block.data();
    // A line holds no CR or LF, so its break is what of them stands before
    // the next line's start: CR LF, CR or LF, or nothing after the last line.
    std::size_t end = next;
    // The checks against start keep an empty line from reaching into the break of the line before
    // it.
    if (end > start && bytes[end - 1] == '\n') {
        --end;
        if (end > start && bytes[end - 1] == '\r') --end;
    } else if (end > start && bytes[end - 1] == '\r') {
        --end;
    }
    return {bytes + start, end - start};
}

std::vector<std::string> LineList::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(size());
    for (const std::string_view line : *this) texts.emplace_back(line);
    return texts;
}

// The new array is built aside and moved in at the end, so a failed allocation leaves the list as
// it was. With prefix_ 3 and one entry X, the entries become 0, 1, 2, X.
void LineList::SpellOut() {
    if (prefix_ == 0) return;
    PageArray<std::uint32_t> entries;
    entries.Reserve(prefix_ + entries_.size() + 1);
    for (std::size_t k = 0; k < prefix_; ++k) entries.push_back(std::uint32_t(k));
    for (std::size_t k = 0; k < entries_.size(); ++k) entries.push_back(entries_[k]);
    entries_ = std::move(entries);
    prefix_ = 0;
}

// Entries hold indexes into changed_, so only the last text can be removed; an older one stays as
// an empty string to keep the later indexes right.
void LineList::DropChanged(std::uint32_t entry) {
    if (!(entry & kChanged)) return;
    const std::size_t index = entry & ~kChanged;
    // The newest changed line goes away; an older one only gives back its bytes.
    if (index + 1 == changed_.size()) changed_.pop_back();
    else std::string().swap(changed_[index]);
}

void LineList::Append(std::string line) {
    if (changed_.size() >= kChanged) throw std::length_error("Too many changed lines");
    changed_.push_back(std::move(line));
    try {
        // The mark goes in before the entry, and size() counts entries; so in the handler marks_
        // is longer than size() only if the mark was stored and the entry was not.
        if (marker_) marks_.push_back(marker_(changed_.back()));
        entries_.push_back(kChanged | std::uint32_t(changed_.size() - 1));
    } catch (...) {
        if (marker_ && marks_.size() > size()) marks_.pop_back();
        changed_.pop_back();
        throw;
    }
}

void LineList::RemoveLast() {
    // With no entries the last line is a read line under prefix_, which needs an entry before it
    // can be taken off. The list must not be empty.
    if (entries_.size() == 0) SpellOut();
    const std::uint32_t entry = entries_[entries_.size() - 1];
    entries_.pop_back();
    if (marker_) marks_.pop_back();
    DropChanged(entry);
}

// The old text, if it was a changed line, stays in changed_ so that UndoReplace can bring it back
// by its entry alone.
LineList::Removed LineList::Replace(std::size_t at, std::string line) {
    if (at < prefix_) SpellOut();
    if (changed_.size() >= kChanged) throw std::length_error("Too many changed lines");
    changed_.push_back(std::move(line));
    const Removed old(entries_[at - prefix_], marker_ ? marks_[at] : 0);
    entries_[at - prefix_] = kChanged | std::uint32_t(changed_.size() - 1);
    if (marker_) marks_[at] = marker_(changed_.back());
    return old;
}

// Undo changes newest first: the added text is then the last in changed_ and is removed outright.
void LineList::UndoReplace(std::size_t at, Removed old) {
    const std::uint32_t added = entries_[at - prefix_];
    entries_[at - prefix_] = old.entry_;
    if (marker_) marks_[at] = old.mark_;
    DropChanged(added);
}

LineList::Removed LineList::Erase(std::size_t at) {
    if (at < prefix_) SpellOut();
    const Removed old(entries_[at - prefix_], marker_ ? marks_[at] : 0);
    entries_.Erase(at - prefix_);
    if (marker_) marks_.Erase(at);
    return old;
}

// The same position as given to Erase puts the line back where it stood, as long as later changes
// have been undone first.
void LineList::UndoErase(std::size_t at, Removed old) {
    if (at < prefix_) SpellOut();
    if (marker_) marks_.Insert(at, old.mark_);
    entries_.Insert(at - prefix_, old.entry_);
}

const std::uint8_t* LineList::Marks(Marker mark) const {
    // Marks are built aside, so if mark throws, the former marks and marker_ still belong
    // together.
    if (marker_ != mark) {
        PageArray<std::uint8_t> marks;
        marks.Reserve(size() + 1);
        for (const std::string_view line : *this) marks.push_back(mark(line));
        marks_ = std::move(marks);
        marker_ = mark;
    }
    return marks_.data();
}

void LineList::Release(Removed old) {
    // The slot itself remains, since other entries may point past it. Once released, the change
    // can no longer be undone.
    if (old.entry_ & kChanged) std::string().swap(changed_[old.entry_ & ~kChanged]);
}

void LineList::WritePieces(const std::function<void(std::string_view)>& write) const {
    static constexpr std::string_view kBreak = "\r\n";
    const char* const bytes = read_.block.data();
    // A run of read lines that follow each other in the file, each with its
    // CR LF after it, is written as the file held it.
    std::size_t runFirst = 0, runEnd = 0;
    const auto flushRun = [&] {
        if (runEnd > runFirst) write({bytes + ReadStart(runFirst), ReadStart(runEnd) - ReadStart(runFirst)});
        runFirst = runEnd = 0;
    };
    const std::size_t count = size();
    for (std::size_t at = 0; at < count; ++at) {
        const std::uint32_t entry = Entry(at);
        if (!(entry & kChanged) && crLfOnly_) {
            if (runEnd == runFirst || entry != runEnd) {
                flushRun();
                runFirst = entry;
            }
            runEnd = entry + 1;
            continue;
        }
        flushRun();
        write(LineOf(entry));
        write(kBreak);
    }
    flushRun();
}

bool operator==(const LineList& lines, const std::vector<std::string>& texts) {
    if (lines.size() != texts.size()) return false;
    for (std::size_t k = 0; k < texts.size(); ++k)
        if (lines[k] != texts[k]) return false;
    return true;
}

void LineList::Wipe() {
    // Zeroing must come before the assignment below, which gives the memory back. The whole
    // capacity is covered, not just the part in use.
    if (read_.block.data()) ::sodium_memzero(read_.block.data(), read_.block.capacity());
    for (std::string& line : changed_) ::sodium_memzero(line.data(), line.capacity());
    *this = LineList();
}

// The source refers to the list and does not copy it, so the list must outlive it; the lines are
// read when the source is called.
ByteSource BytesOf(const LineList& lines) {
    return [&lines](const std::function<void(std::string_view)>& write) { lines.WritePieces(write); };
}
