// The store's line list: lines read in place from file bytes, changes made
// and undone beside them, and the file bytes written back from the pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/line_file.h"
#include "store/line_list.h"
#include "store/record_line.h"

namespace {

std::string Written(const LineList& lines) {
    std::string bytes;
    lines.WritePieces([&bytes](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

// Applies the same random changes to a list and to a vector of texts, undoing
// some, and compares lines, written bytes and line marks after every step.
void CheckChanges(const std::string& fileBytes, std::uint32_t seed) {
    LineList lines{std::string_view(fileBytes)};
    std::vector<std::string> model = ParseLines(fileBytes);
    const LineList::Marker mark = [](std::string_view line) { return std::uint8_t(line.size()); };
    std::uint32_t state = seed;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    for (int step = 0; step < 60; ++step) {
        if (step % 7 == 3) lines.Marks(mark);
        const std::string text = "new " + std::to_string(step);
        const bool undo = next(4) == 0;
        const std::uint32_t what = model.empty() ? 0 : next(3);
        if (what == 0) {
            lines.Append(text);
            if (undo) lines.RemoveLast();
            else model.push_back(text);
        } else if (what == 1) {
            const std::size_t at = next(std::uint32_t(model.size()));
            const LineList::Removed old = lines.Replace(at, text);
            if (undo) {
                lines.UndoReplace(at, old);
            } else {
                lines.Release(old);
                model[at] = text;
            }
        } else {
            const std::size_t at = next(std::uint32_t(model.size()));
            const LineList::Removed old = lines.Erase(at);
            if (undo) {
                lines.UndoErase(at, old);
            } else {
                lines.Release(old);
                model.erase(model.begin() + std::ptrdiff_t(at));
            }
        }
        ASSERT_EQ(lines.Texts(), model) << testing::PrintToString(fileBytes) << " step " << step;
        ASSERT_EQ(Written(lines), JoinLines(model)) << testing::PrintToString(fileBytes) << " step " << step;
        const std::uint8_t* marks = lines.Marks(mark);
        for (std::size_t k = 0; k < model.size(); ++k) ASSERT_EQ(marks[k], model[k].size()) << "step " << step;
    }
}

TEST(LineListTest, ChangesAndUndoesKeepTheLinesAndTheWrittenBytesRight) {
    using namespace std::string_literals;
    const std::string files[] = {
        "",
        "a\r\nbb\r\nccc\r\n",
        "a\r\nbb\r\nccc",          // last line without a break
        "a\nbb\r\nccc\rdd\r\n",    // other breaks are written as CR LF
        "a\r\n\r\nb\r\n",
        "a\r\nb\0c\r\nd"s,          // the text ends at the NUL
    };
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
        for (const std::string& bytes : files) CheckChanges(bytes, seed);
}

TEST(LineListTest, UnchangedLinesAreWrittenAsReadAndViewsPointIntoTheReadBytes) {
    const std::string bytes = "1|a\r\n2|b\r\n3|c\r\n";
    LineList lines{std::string_view(bytes)};
    const std::string_view read = lines.ReadBytes();
    ASSERT_EQ(read, bytes);
    EXPECT_EQ(lines[1].data(), read.data() + 5);
    EXPECT_EQ(lines.TextEnd(), bytes.size());
    std::vector<std::string_view> pieces;
    lines.Append("4|d");
    lines.WritePieces([&pieces](std::string_view piece) { pieces.push_back(piece); });
    // One piece for the three read lines, then the new line and its break.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].data(), read.data());
    EXPECT_EQ(pieces[0].size(), bytes.size());
}

}  // namespace
