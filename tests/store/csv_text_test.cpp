/*
 * Checks the CSV layer below the import and export: ReadCsvRows splits text into rows of fields
 * and CsvRowText writes one row. Read reduces the parsed rows to plain pairs, so that expected
 * rows can be written as literals. Text that cannot be CSV has to throw StoreError with the line
 * concerned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/csv_text.h"
#include "store/sitestore.h"
#include "store_test_support.h"

namespace {

using Fields = std::vector<std::string>;

// Each row as its starting line and fields.
std::vector<std::pair<int, Fields>> Read(const std::string& text) {
    std::vector<std::pair<int, Fields>> rows;
    for (const CsvRow& row : ReadCsvRows(text)) rows.emplace_back(row.line, row.fields);
    return rows;
}

TEST(CsvTextTest, ReadsQuotingAndLineBreaksAsRfc4180HasThem) {
    struct Case {
        std::string name, text;
        std::vector<std::pair<int, Fields>> rows;
    };
    const std::vector<Case> cases = {
        {"LF rows", "a,b\nc,d\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"CR LF rows", "a,b\r\nc,d\r\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"CR rows", "a,b\rc,d", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"last row without a line break", "a\nb", {{1, {"a"}}, {2, {"b"}}}},
        {"byte order mark", "\xEF\xBB\xBFTitle,URL\n", {{1, {"Title", "URL"}}}},
        {"empty fields", ",x,\n\"\",\"\"\n", {{1, {"", "x", ""}}, {2, {"", ""}}}},
        {"comma and doubled quote in quotes", "\"a,b\",\"say \"\"hi\"\"\"\n", {{1, {"a,b", "say \"hi\""}}}},
        {"line breaks in quotes stay as they are",
         "\"1\r\n2\",\"3\n4\",\"5\r6\"\nnext\n", {{1, {"1\r\n2", "3\n4", "5\r6"}}, {5, {"next"}}}},
        {"empty lines are no rows", "\na\r\n\r\n\nb\n\n", {{2, {"a"}}, {5, {"b"}}}},
        {"a quote inside a plain field is a character", "5\" disk,x\n", {{1, {"5\" disk", "x"}}}},
        {"blanks are kept", " a , \"b\"\n", {{1, {" a ", " \"b\""}}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.text), c.rows) << c.name;
}

TEST(CsvTextTest, TextThatIsNoCsvIsRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("a,b\nc\0d\n", 8), "This is not a CSV file: it holds binary data."},
        {"a,b\n\"open,\nstill open\n",
         "This is not a CSV file: the quoted field that starts on line 2 is never closed."},
        {"a\n\"x\ny\"z,w\n", "This is not a CSV file: line 3 has text after the closing quote of a field."},
    };
    for (const auto& [text, message] : cases)
        EXPECT_THAT([&] { ReadCsvRows(text); }, ThrowsMessage<StoreError>(message)) << text;
}

TEST(CsvTextTest, WrittenRowsQuoteEveryFieldAndReadBack) {
    const Fields fields = {"plain", "", "a,b", "say \"hi\"", "two\r\nlines", "|"};
    const std::string text = CsvRowText(fields);
    EXPECT_EQ(text, "\"plain\",\"\",\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\"|\"\r\n");
    EXPECT_EQ(Read(text + CsvRowText({"x"})), (std::vector<std::pair<int, Fields>>{{1, fields}, {3, {"x"}}}));
}

}  // namespace
