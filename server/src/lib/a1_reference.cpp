#include "lib/a1_reference.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "lib/text/unicode.hpp"

namespace kelvo {

namespace {

constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Accumulates ASCII letters as a bijective base-26 numeral. Returns false for a
// character that is not a letter or for a value beyond 32 bits, so that long letter
// runs never wrap around to a column that does not belong to them.
bool accumulate_column(std::string_view letters, std::uint32_t& column) {
  std::uint64_t value = 0;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return false;
    value = value * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
    if (value > kMaxU32) return false;
  }
  column = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

Outcome<std::uint32_t> column_letters_to_index(std::string_view letters) {
  std::uint32_t column = 0;
  if (!accumulate_column(letters, column)) {
    return Failure(fmt::format("Invalid column reference: {}", letters));
  }
  return column;
}

Outcome<CellPosition> parse_cell_reference(std::string_view text) {
  const std::string_view trimmed = text::trim_unicode_white_space(text);
  if (trimmed.empty()) return Failure("Empty cell reference");

  const auto invalid = [&] { return Failure(fmt::format("Invalid cell reference: {}", text)); };
  std::size_t letter_count = 0;
  while (letter_count < trimmed.size() && is_ascii_letter(trimmed[letter_count])) ++letter_count;
  const std::string_view letters = trimmed.substr(0, letter_count);
  const std::string_view digits = trimmed.substr(letter_count);
  // Anything after the letters must be digits: a letter there is "letter after digit",
  // anything else a bad character; both give the same message.
  if (letters.empty() || digits.empty() || !std::ranges::all_of(digits, is_ascii_digit)) {
    return invalid();
  }

  std::uint32_t column = 0;
  if (!accumulate_column(letters, column)) return invalid();

  std::uint64_t row = 0;
  for (char c : digits) {
    row = row * 10 + static_cast<std::uint64_t>(c - '0');
    if (row > kMaxU32) return Failure(fmt::format("Invalid row in cell reference: {}", text));
  }
  if (row == 0) return Failure(fmt::format("Invalid row 0 in cell reference: {}", text));
  return CellPosition{static_cast<std::uint32_t>(row), column};
}

Outcome<RangeBounds> parse_range_reference(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    auto cell = parse_cell_reference(text);
    if (!cell) return Failure(std::move(cell.error()));
    return RangeBounds{cell->row, cell->column, cell->row, cell->column};
  }
  if (text.find(':', colon + 1) != std::string_view::npos) {
    return Failure(fmt::format("Invalid range reference: {}", text));
  }
  auto first = parse_cell_reference(text.substr(0, colon));
  if (!first) return Failure(std::move(first.error()));
  auto second = parse_cell_reference(text.substr(colon + 1));
  if (!second) return Failure(std::move(second.error()));
  return RangeBounds{std::min(first->row, second->row), std::min(first->column, second->column),
                     std::max(first->row, second->row), std::max(first->column, second->column)};
}

std::string format_cell_address(std::uint32_t row, std::uint32_t column) {
  std::string letters;
  while (column != 0) {
    --column;
    letters.insert(letters.begin(), static_cast<char>('A' + column % 26));
    column /= 26;
  }
  return fmt::format("{}{}", letters, row);
}

}  // namespace kelvo
