#pragma once

// How the stand-in Excel moves cells when cells, rows or columns are inserted or deleted, and
// how it fits row heights and column widths to their contents.

#include "lib/a1_reference.hpp"
#include "lib/outcome.hpp"
#include "platform/excel/model.hpp"

namespace kelvo::excel_standin {

// The direction cells move in: along rows (down and up) or along columns (right and left).
enum class Axis { rows, columns };

// Inserts blank cells at `area`; the cells at and beyond it in the same band (its columns for
// Axis::rows, its rows for Axis::columns) move on by the area's size. Inserted cells take the
// format of the cell before them; inserted whole rows (columns) also take the size of the row
// (column) before them. Refused when cells with content would be pushed off the sheet.
Outcome<void> insert_cells(Sheet& sheet, const RangeBounds& area, Axis axis);

// Removes the cells of `area`; the cells beyond it in the same band move back. Deleted whole
// rows (columns) take their sizes with them.
void delete_cells(Sheet& sheet, const RangeBounds& area, Axis axis);

// Fits the row heights (Axis::rows) or column widths (Axis::columns) of `area` to the cells
// inside it: a column is as wide as its longest line of text in characters (at most 255), a row is 15
// points per line of its tallest text (at most 409); a line without content goes back to the
// standard size.
void auto_fit(Sheet& sheet, const RangeBounds& area, Axis axis);

}  // namespace kelvo::excel_standin
