/*
 * Shifts the cells and the row heights or column widths of a Sheet when cells are inserted or
 * deleted, and refits those sizes to cell text. Each public function first turns its area into a
 * Lines view for one axis: the lines the area spans along that axis, and the band of cells across
 * it. move_band and move_sizes then shift everything from a given line by a signed offset,
 * dropping whatever would land outside the sheet. Sizes are moved only when the area covers whole
 * rows or columns. A line with no entry in the size map is taken to have the standard size.
 */
#include "platform/excel/layout.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kelvo::excel_standin {

namespace {

// Points per line of text, used by auto_fit for row heights.
constexpr double kLineHeight = 15.0;
constexpr double kMaxRowHeight = 409.0;
constexpr double kMaxColumnWidth = 255.0;

// An area seen along an axis: the lines it covers and the band of cells across them.
struct Lines {
  // Which of a CellKey's two coordinates runs along the lines: key.first (the row) for Axis::rows,
  // key.second for Axis::columns.
  Axis axis;
  // first and last are the inclusive line numbers the area spans along the axis.
  std::uint32_t first;
  std::uint32_t last;
  // Inclusive limits of the cross coordinate; only cells inside them move or are counted.
  std::uint32_t band_from;
  std::uint32_t band_to;
  std::uint32_t limit;  // the sheet's last line
  bool whole;           // the band is the whole sheet: these are entire rows (columns)

  // Inclusive count; first <= last is assumed, so B2:B4 along rows gives 4 - 2 + 1 = 3.
  std::uint32_t count() const { return last - first + 1; }
  std::uint32_t along(const CellKey& key) const {
    return axis == Axis::rows ? key.first : key.second;
  }
  bool in_band(const CellKey& key) const {
    const auto across = axis == Axis::rows ? key.second : key.first;
    return across >= band_from && across <= band_to;
  }
  // Keeps the cross coordinate and replaces the one along the axis, so a cell stays in its column
  // when it moves down rows.
  CellKey moved(const CellKey& key, std::uint32_t to) const {
    return axis == Axis::rows ? CellKey{to, key.second} : CellKey{key.first, to};
  }
};

// For rows the band is the area's columns; whole is set only when those columns run from 1 to
// kMaxColumns. Columns work the same way with rows swapped in.
Lines lines_of(const RangeBounds& a, Axis axis) {
  if (axis == Axis::rows) {
    return {axis, a.start_row, a.end_row, a.start_column, a.end_column, kMaxRows,
            a.start_column == 1 && a.end_column == kMaxColumns};
  }
  return {axis, a.start_column, a.end_column, a.start_row, a.end_row, kMaxColumns,
          a.start_row == 1 && a.end_row == kMaxRows};
}

// Returns a reference so callers edit the sheet's own map.
std::map<std::uint32_t, double>& sizes_of(Sheet& sheet, Axis axis) {
  return axis == Axis::rows ? sheet.row_heights : sheet.column_widths;
}

// A cell that only has formatting (number format or style) has no content, so insert_cells may
// push it off the sheet.
bool has_content(const Cell& cell) {
  return !std::holds_alternative<std::monostate>(cell.value) || !cell.formula.empty();
}

// Moves the band's cells from line `from` on by `offset` lines; cells that would leave the
// sheet are dropped.
void move_band(Sheet& sheet, const Lines& lines, std::uint32_t from, std::int64_t offset) {
  // Matching cells are taken out before any are written back. This keeps a shifted cell from
  // overwriting a band cell that has not moved yet; with offset +1, row 5 would otherwise land on
  // row 6 before row 6 had left.
  std::vector<std::pair<CellKey, Cell>> moving;
  for (auto it = sheet.cells.begin(); it != sheet.cells.end();) {
    if (lines.in_band(it->first) && lines.along(it->first) >= from) {
      moving.emplace_back(it->first, std::move(it->second));
      it = sheet.cells.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [key, cell] : moving) {
    const std::int64_t to = std::int64_t{lines.along(key)} + offset;
    if (to >= 1 && to <= lines.limit) {
      sheet.cells[lines.moved(key, static_cast<std::uint32_t>(to))] = std::move(cell);
    }
  }
}

// Entries at or after `from` are copied out, erased, then reinserted at line + offset. Any that
// fall outside 1..limit are lost, as in move_band.
void move_sizes(std::map<std::uint32_t, double>& sizes, std::uint32_t from, std::int64_t offset,
                std::uint32_t limit) {
  std::vector<std::pair<std::uint32_t, double>> moving(sizes.lower_bound(from), sizes.end());
  sizes.erase(sizes.lower_bound(from), sizes.end());
  for (const auto& [line, size] : moving) {
    const std::int64_t to = std::int64_t{line} + offset;
    if (to >= 1 && to <= limit) sizes[static_cast<std::uint32_t>(to)] = size;
  }
}

// The width of the longest line, in characters.
std::size_t widest_line(std::string_view text) {
  std::size_t widest = 0;
  std::size_t current = 0;
  for (char c : text) {
    if (c == '\n') {
      current = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      widest = std::max(widest, ++current);
    }
  }
  return widest;
}

}  // namespace

Outcome<void> insert_cells(Sheet& sheet, const RangeBounds& area, Axis axis) {
  // Along rows the cells move down. Along columns they move right.
  const Lines lines = lines_of(area, axis);
  const std::uint32_t count = lines.count();
  for (const auto& [key, cell] : sheet.cells) {
    // A cell is blocked when it has content and sits in the band at or after the insertion point,
    // with a line above limit - count. Example: inserting 2 rows blocks any content in the sheet's
    // last 2 rows. Format-only cells there pass this check and move_band drops them.
    if (lines.in_band(key) && lines.along(key) >= lines.first &&
        lines.along(key) > lines.limit - count && has_content(cell)) {
      return Failure(
          "To prevent possible loss of data, Excel cannot shift nonblank cells off of the "
          "worksheet.");
    }
  }
  // The shift starts at the area's first line, so the cell at that line moves too.
  move_band(sheet, lines, lines.first, count);

  // Inserted cells are formatted like the cells before them.
  if (lines.first > 1) {
    // Formats are gathered before writing, since writing into sheet.cells while looping over it
    // would disturb the loop.
    std::vector<std::pair<CellKey, Cell>> formats;
    for (const auto& [key, cell] : sheet.cells) {
      if (!lines.in_band(key) || lines.along(key) != lines.first - 1) continue;
      // Value and formula are removed from the copy so only the format spreads. A copy that ends
      // up blank is skipped, so an unformatted neighbour adds nothing.
      Cell format = cell;
      format.value = {};
      format.formula.clear();
      if (!format.is_blank()) formats.emplace_back(key, std::move(format));
    }
    for (const auto& [key, format] : formats) {
      for (auto line = lines.first; line <= lines.last; ++line) {
        sheet.cells[lines.moved(key, line)] = format;
      }
    }
  }
  // Sizes belong to whole lines, so a partial-band insert leaves them as they are.
  if (lines.whole) {
    auto& sizes = sizes_of(sheet, axis);
    move_sizes(sizes, lines.first, count, lines.limit);
    // The inserted lines copy the previous line's size only when that line has one; otherwise they
    // keep the standard size.
    if (const auto before = sizes.find(lines.first - 1); before != sizes.end()) {
      const double size = before->second;
      for (auto line = lines.first; line <= lines.last; ++line) sizes[line] = size;
    }
  }
  return {};
}

void delete_cells(Sheet& sheet, const RangeBounds& area, Axis axis) {
  const Lines lines = lines_of(area, axis);
  // The deleted cells are erased first. Otherwise the backward shift in move_band would overwrite
  // them without regard to their content.
  std::erase_if(sheet.cells, [&](const auto& item) {
    return lines.in_band(item.first) && lines.along(item.first) >= lines.first &&
           lines.along(item.first) <= lines.last;
  });
  // Everything after the area moves back by its line count. Deleting rows 3:4 moves row 5 to row
  // 3.
  move_band(sheet, lines, lines.last + 1, -std::int64_t{lines.count()});
  if (lines.whole) {
    auto& sizes = sizes_of(sheet, axis);
    // Sizes of the deleted lines go first, so the entries shifted back replace them instead of
    // colliding with them.
    sizes.erase(sizes.lower_bound(lines.first), sizes.upper_bound(lines.last));
    move_sizes(sizes, lines.last + 1, -std::int64_t{lines.count()}, lines.limit);
  }
}

void auto_fit(Sheet& sheet, const RangeBounds& area, Axis axis) {
  const Lines lines = lines_of(area, axis);
  // Holds the largest size needed on each line. A line whose cells show no text gets no entry.
  std::map<std::uint32_t, double> fitted;
  for (const auto& [key, cell] : sheet.cells) {
    const auto line = lines.along(key);
    if (!lines.in_band(key) || line < lines.first || line > lines.last) continue;
    const std::string text = display_text(cell.value);
    if (text.empty()) continue;
    // For "ab\ncde", a row gets 15 * 2 = 30 points and a column gets width 3, the longer of its
    // two lines.
    const double size =
        axis == Axis::rows
            ? std::min(kMaxRowHeight,
                       kLineHeight * static_cast<double>(1 + std::ranges::count(text, '\n')))
            : std::min(kMaxColumnWidth, static_cast<double>(widest_line(text)));
    // operator[] creates a 0 entry the first time, so max keeps the largest size seen.
    fitted[line] = std::max(fitted[line], size);
  }
  auto& sizes = sizes_of(sheet, axis);
  // Every size in the area's lines is cleared before the fitted ones go in. A line with no text
  // drops back to the standard size rather than keeping its old one.
  sizes.erase(sizes.lower_bound(lines.first), sizes.upper_bound(lines.last));
  sizes.insert(fitted.begin(), fitted.end());
}

}  // namespace kelvo::excel_standin
