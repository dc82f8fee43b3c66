/*
 * Table-driven tests for the A1 reference helpers. Each case pairs an input with either the value
 * it must parse to or the exact error text, and expect_parses runs a whole table through one
 * parser that returns an Outcome. The cell cases cover case-insensitive letters, trimming of ASCII
 * and Unicode blanks, leading zeros in the row, the 32-bit row and column limits, and rejected
 * forms such as `$` markers or sheet prefixes. The range cases check that corners are put in order
 * and that the first failing piece is reported. Further tests pin the column letter arithmetic and
 * check that formatting and parsing agree across letter-count boundaries.
 */
#include "lib/a1_reference.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace {

using kelvo::CellPosition;
using kelvo::RangeBounds;

// An input and what parsing it gives: the parsed value or the error text.
template <typename Parsed>
struct ParseCase {
  // Passed to the parser untouched, blanks included, because error messages quote the input
  // exactly as given.
  std::string input;
  // The active alternative picks the branch in expect_parses: a Parsed value means parsing must
  // succeed, and a string means it must fail with exactly that text.
  std::variant<Parsed, std::string> expected;
};

// The array reference lets N be deduced, so a table is passed without its size. `parse` must have
// exactly the signature Outcome<Parsed>(std::string_view).
template <typename Parsed, std::size_t N>
void expect_parses(const ParseCase<Parsed> (&cases)[N],
                   kelvo::Outcome<Parsed> (*parse)(std::string_view)) {
  for (const auto& c : cases) {
    // Tags every failure with the input, so the failing row of the table can be found.
    SCOPED_TRACE(c.input);
    const auto result = parse(c.input);
    if (std::holds_alternative<Parsed>(c.expected)) {
      // A fatal assertion returns from expect_parses, so the rest of the table is skipped. It also
      // stops `*result` from being read on an error. The streamed error() shows the unexpected
      // message.
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(*result, std::get<Parsed>(c.expected));
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), std::get<std::string>(c.expected));
    }
  }
}

using CellCase = ParseCase<CellPosition>;

TEST(A1Reference, ParseCellReference) {
  // "A0000000000000000000000001" parses to row 1, so overflow must be judged on the value rather
  // than the number of digits. "MWLQKWU1" is the largest 32-bit column.
  const CellCase cases[] = {
      {"A1", CellPosition{1, 1}},
      {"a1", CellPosition{1, 1}},
      {"b7", CellPosition{7, 2}},
      {"xfd1048576", CellPosition{1048576, 16384}},
      {"  A1  ", CellPosition{1, 1}},
      {"\tA1\n", CellPosition{1, 1}},
      {"\r\nA1\r\n", CellPosition{1, 1}},
      {"\u00a0A1\u00a0", CellPosition{1, 1}},
      {"\u3000B2\u3000", CellPosition{2, 2}},
      {"\u2028C3\u205f", CellPosition{3, 3}},
      {"A007", CellPosition{7, 1}},
      {"A0000000000000000000000001", CellPosition{1, 1}},
      {"A4294967295", CellPosition{4294967295u, 1}},
      {"MWLQKWU1", CellPosition{1, 4294967295u}},
      {"", std::string("Empty cell reference")},
      {"   ", std::string("Empty cell reference")},
      {"\u00a0\u3000\t", std::string("Empty cell reference")},
      {"$A$1", std::string("Invalid cell reference: $A$1")},
      {"A$1", std::string("Invalid cell reference: A$1")},
      {"A:1", std::string("Invalid cell reference: A:1")},
      {"Sheet1!A1", std::string("Invalid cell reference: Sheet1!A1")},
      {"A 1", std::string("Invalid cell reference: A 1")},
      {"A\u00a01", std::string("Invalid cell reference: A\u00a01")},
      {"1A", std::string("Invalid cell reference: 1A")},
      {"A1B", std::string("Invalid cell reference: A1B")},
      {"A", std::string("Invalid cell reference: A")},
      {"1", std::string("Invalid cell reference: 1")},
      {"A\u00c41", std::string("Invalid cell reference: A\u00c41")},
      {"A\uff11", std::string("Invalid cell reference: A\uff11")},
      {" A-1 ", std::string("Invalid cell reference:  A-1 ")},
      {"A0", std::string("Invalid row 0 in cell reference: A0")},
      {"A000", std::string("Invalid row 0 in cell reference: A000")},
      {" A000\t", std::string("Invalid row 0 in cell reference:  A000\t")},
      {"A4294967296", std::string("Invalid row in cell reference: A4294967296")},
      {"A99999999999999999999999", std::string("Invalid row in cell reference: A99999999999999999999999")},
      // One past the largest 32-bit column: must not wrap to a small column.
      {"MWLQKWV1", std::string("Invalid cell reference: MWLQKWV1")},
      {"ZZZZZZZZZZZZZZ1", std::string("Invalid cell reference: ZZZZZZZZZZZZZZ1")},
  };
  // The function is passed as a plain pointer, so its return and parameter types must match
  // expect_parses exactly.
  expect_parses(cases, kelvo::parse_cell_reference);
}

using RangeCase = ParseCase<RangeBounds>;

// RangeBounds holds {top row, left column, bottom row, right column}. "A1:C9" gives {1, 1, 9, 3}.
// Corners are ordered separately on each axis: "A2:B1" gives rows 1..2 and columns 1..2. A lone
// cell gives a one-cell range. An empty side reaches the cell parser's "Empty cell reference".
// "::" still gets the range error, so extra colons are rejected before the pieces are parsed.
TEST(A1Reference, ParseRangeReference) {
  const RangeCase cases[] = {
      {"C3", RangeBounds{3, 3, 3, 3}},
      {"A1:C9", RangeBounds{1, 1, 9, 3}},
      {"D1:A9", RangeBounds{1, 1, 9, 4}},
      {"B2:A1", RangeBounds{1, 1, 2, 2}},
      {"A2:B1", RangeBounds{1, 1, 2, 2}},
      {"c3:a1", RangeBounds{1, 1, 3, 3}},
      {" A1 : B2 ", RangeBounds{1, 1, 2, 2}},
      {"\u3000A1\u00a0:\tB2", RangeBounds{1, 1, 2, 2}},
      {"A1:", std::string("Empty cell reference")},
      {":B2", std::string("Empty cell reference")},
      {":", std::string("Empty cell reference")},
      {"", std::string("Empty cell reference")},
      {"A1:B2:C3", std::string("Invalid range reference: A1:B2:C3")},
      {"::", std::string("Invalid range reference: ::")},
      // The first bad piece is reported alone, quoted with its own blanks.
      {"A0:Z", std::string("Invalid row 0 in cell reference: A0")},
      {" A$1 :B2", std::string("Invalid cell reference:  A$1 ")},
      {"A1: B2x", std::string("Invalid cell reference:  B2x")},
      {"A1:B4294967296", std::string("Invalid row in cell reference: B4294967296")},
  };
  expect_parses(cases, kelvo::parse_range_reference);
}

// Letters are bijective base 26. A is 1 and Z is 26. AA = 1·26 + 1 = 27, ZZ = 26·26 + 26 = 702,
// and AAA is 703. The empty string gives 0 instead of an error, unlike a cell reference with no
// letters. Lowercase is accepted. Digits, `$`, blanks, non-ASCII letters and values past the
// largest 32-bit column fail, and the message quotes the input.
TEST(A1Reference, ColumnLettersToIndex) {
  const std::pair<std::string, std::uint32_t> good[] = {
      {"", 0},       {"A", 1},       {"z", 26},        {"AA", 27},
      {"ZZ", 702},   {"aaa", 703},   {"XFD", 16384},   {"MWLQKWU", 4294967295u},
  };
  for (const auto& [letters, column] : good) {
    SCOPED_TRACE(letters);
    const auto result = kelvo::column_letters_to_index(letters);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, column);
  }
  // Each literal is copied into a std::string so it can be joined to the expected message prefix.
  for (const std::string letters : {"A1", "$A", "A B", "\u00c4", "MWLQKWV", "ZZZZZZZZZZZZZZ"}) {
    SCOPED_TRACE(letters);
    const auto result = kelvo::column_letters_to_index(letters);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Invalid column reference: " + letters);
  }
}

// Arguments come row first and column second, the reverse of the text order. Column 0 produces no
// letters, so (5, 0) gives "5". This matches "" mapping to 0.
TEST(A1Reference, FormatCellAddress) {
  const std::tuple<std::uint32_t, std::uint32_t, std::string> cases[] = {
      {1, 1, "A1"},         {7, 2, "B7"},           {1, 26, "Z1"},
      {1, 27, "AA1"},       {12, 702, "ZZ12"},      {12, 703, "AAA12"},
      {1, 16384, "XFD1"},   {1048576, 16384, "XFD1048576"},
      {5, 0, "5"},          {4294967295u, 4294967295u, "MWLQKWU4294967295"},
  };
  for (const auto& [row, column, text] : cases) {
    EXPECT_EQ(kelvo::format_cell_address(row, column), text) << row << "," << column;
  }
}

// The columns sit on both sides of each change in letter count: Z/AA at 26/27, ZZ/AAA at 702/703,
// ZZZ/AAAA at 18278/18279 and ZZZZ/AAAAA at 475254/475255. Carry mistakes would show up there.
TEST(A1Reference, FormatAndParseAgree) {
  for (std::uint32_t column : {1u, 25u, 26u, 27u, 51u, 52u, 53u, 676u, 677u, 702u, 703u, 18278u,
                               18279u, 16384u, 475254u, 475255u}) {
    // The row is fixed at 3. Only the column is compared after the round trip.
    const auto text = kelvo::format_cell_address(3, column);
    const auto parsed = kelvo::parse_cell_reference(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(parsed->column, column) << text;
  }
}

}  // namespace
