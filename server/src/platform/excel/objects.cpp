// The stand-in Excel's object classes, each with its member table. Later members are added as
// rows of these tables.

#include <algorithm>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "lib/cell_limit.hpp"
#include "lib/excel_windows/com_helpers.hpp"
#include "platform/excel/dispatch.hpp"
#include "platform/excel/layout.hpp"
#include "platform/excel/objects.hpp"
#include "platform/excel/style_objects.hpp"

namespace kelvo::excel_standin {

namespace {

using excel_windows::variant_bool;
using excel_windows::variant_i4;
using excel_windows::variant_r8;
using excel_windows::variant_text;

constexpr std::int32_t kCellTypeFormulas = -4123;
// The high bits of an error VARIANT's scode. value_variant ORs an Excel error number into it and
// cell_from_variant masks the low 16 bits back out, so 2007 travels as 0x800A07D7 and returns as
// 2007.
constexpr HRESULT kErrorScodeBase = hresult_of(0x800A0000);
// XlInsertShiftDirection and XlDeleteShiftDirection.
constexpr std::int32_t kShiftDown = -4121;
// Insert accepts kShiftDown and kShiftToRight; Delete accepts kShiftUp and kShiftToLeft.
// shift_axis maps each pair onto an Axis.
constexpr std::int32_t kShiftToRight = -4161;
constexpr std::int32_t kShiftUp = -4162;
constexpr std::int32_t kShiftToLeft = -4159;

// Turns a stored value into the VARIANT that COM callers receive. A std::monostate matches no
// branch, so an empty cell comes back as the VT_EMPTY that VariantInit leaves.
VARIANT value_variant(const Value& value) {
  return std::visit(
      [](const auto& v) -> VARIANT {
        using T = std::decay_t<decltype(v)>;
        // Initialised first so that every branch, including the empty one, returns a well-formed
        // VARIANT.
        VARIANT out;
        VariantInit(&out);
        if constexpr (std::is_same_v<T, double>) {
          out = variant_r8(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out = variant_text(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          out = variant_bool(v);
        } else if constexpr (std::is_same_v<T, ErrorValue>) {
          out.vt = VT_ERROR;
          // Error values are not kept as HRESULTs. The Excel error number is rebuilt into the
          // scode form each time the value is read.
          out.scode = kErrorScodeBase | v.code;
        }
        return out;
      },
      value);
}

// What a cell becomes when a VARIANT is put into it; a text is taken as if typed.
std::expected<Cell, Fault> cell_from_variant(const VARIANT& value) {
  // A default Cell has no value, no formula, "General" number format and default style. The empty
  // cases return it unchanged.
  Cell cell;
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return cell;
    case VT_I4:
      // Integers are stored as doubles, the only numeric alternative in Value.
      cell.value = static_cast<double>(value.lVal);
      return cell;
    case VT_R8:
      cell.value = value.dblVal;
      return cell;
    case VT_BOOL:
      cell.value = value.boolVal != 0;
      return cell;
    case VT_BSTR:
      // Text goes through cell_from_entry as if typed. So "=A1" becomes a formula, "12" a number,
      // and "" an empty cell.
      return cell_from_entry(excel_windows::bstr_to_text(value.bstrVal));
    case VT_ERROR:
      // Only the low 16 bits are kept, which undoes the kErrorScodeBase prefix that value_variant
      // adds.
      cell.value = ErrorValue{static_cast<std::int32_t>(value.scode & 0xFFFF)};
      return cell;
    default:
      // Any VARIANT type not listed, such as VT_I2 or VT_DATE, is refused with a type-mismatch
      // fault instead of being converted.
      return std::unexpected(Fault{DISP_E_TYPEMISMATCH, {}});
  }
}

// Writes the content of `entry` into a cell, keeping the cell's format.
void assign(Sheet& sheet, std::uint32_t row, std::uint32_t column, Cell entry) {
  // When the cell already exists, its number format and style replace the entry's defaults.
  // Writing a value never resets formatting; a new cell keeps the entry's own format.
  if (const Cell* old = sheet.find(row, column)) {
    entry.number_format = old->number_format;
    entry.style = old->style;
  }
  // put drops the cell from the store when the result is blank. Writing nothing into an
  // unformatted cell therefore removes it.
  sheet.put(row, column, std::move(entry));
}

// ---------------------------------------------------------------------------------------------

enum class Span { cells, rows, columns };

// A COM Range over one or more rectangular areas of one sheet. Every object a member returns, such
// as Rows, Item or EntireRow, is a new Range that shares the same workbook and sheet, so writes
// through any of them reach the same cell store. span_ records whether the areas are read as
// cells, rows or columns, which changes Count, Item and AutoFit.
class Range final : public ExcelClass<Range> {
 public:
  // areas is assumed non-empty. first() and most members read areas_.front() without checking.
  Range(std::shared_ptr<Instance> instance, std::shared_ptr<Workbook> workbook,
        std::shared_ptr<Sheet> sheet, std::vector<RangeBounds> areas, Span span = Span::cells)
      : ExcelClass(std::move(instance)),
        workbook_(std::move(workbook)),
        sheet_(std::move(sheet)),
        areas_(std::move(areas)),
        span_(span) {}

  // The member table that dispatch uses for this class. It is built once in Range::members from
  // the RangeMembers functions.
  static std::span<const Member<Range>> members();
  // For example, A1:B2 on Sheet1 describes itself as Range(Sheet1!$A$1:$B$2).
  std::string describe() const override {
    return fmt::format("Range({}!{})", sheet_->name, format_address(areas_));
  }
  // Exposes the sheet and areas to code outside this file through range_target.
  RangeTarget target() const { return {sheet_, areas_}; }

 private:
  const RangeBounds& first() const { return areas_.front(); }
  // True only for one area holding one cell. Two areas that each hold one cell count as more than
  // one.
  bool single_cell() const { return areas_.size() == 1 && range_cell_count(first()) == 1; }
  // Returns a raw new Range sharing this one's instance, workbook and sheet. Callers hand it
  // straight to object_reply.
  Range* derived(std::vector<RangeBounds> areas, Span span = Span::cells) const {
    return new Range(instance(), workbook_, sheet_, std::move(areas), span);
  }
  // Formula and Text use this. They refuse multi-cell ranges instead of returning arrays.
  std::expected<const Cell*, Fault> only_cell() const {
    if (!single_cell()) {
      return std::unexpected(excel_fault("The stand-in reads this property of one cell only"));
    }
    // A nullptr here means the cell is not stored (it is blank), not a failure. The callers then
    // answer "".
    return sheet_->find(first().start_row, first().start_column);
  }

  // One cell gives a scalar. Otherwise the first area alone becomes a 1-based 2-D SAFEARRAY with
  // rows as the first dimension; any further areas are not read.
  Reply get_value2() {
    if (single_cell()) {
      const Cell* cell = sheet_->find(first().start_row, first().start_column);
      return value_variant(cell == nullptr ? Value{} : cell->value);
    }
    // Checked before allocating. Reading a whole column, 1,048,576 cells, passes, while a whole
    // sheet of about 17 billion cells is refused.
    if (range_cell_count(first()) > kMaxBlockCells) {
      return std::unexpected(excel_fault("The range is too large for the stand-in to read"));
    }
    const auto& a = first();
    // Each SAFEARRAYBOUND holds an element count and a lower bound of 1. For B2:D3 this gives 2
    // rows by 3 columns.
    SAFEARRAYBOUND bounds[2] = {{a.end_row - a.start_row + 1, 1},
                                {a.end_column - a.start_column + 1, 1}};
    // VT_VARIANT elements start as VT_EMPTY. Only stored cells need writing, so blank cells read
    // back empty.
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    // Walks the ordered store instead of every position in the area, so the cost follows the
    // number of stored cells.
    for (const auto& [key, cell] : sheet_->cells) {
      if (!in_area(a, key)) continue;
      LONG indices[2] = {static_cast<LONG>(key.first - a.start_row + 1),
                         static_cast<LONG>(key.second - a.start_column + 1)};
      VARIANT element = value_variant(cell.value);
      // SafeArrayPutElement copies the VARIANT. The local copy is then cleared so any BSTR it owns
      // is freed.
      SafeArrayPutElement(array, indices, &element);
      VariantClear(&element);
    }
    VARIANT out;
    VariantInit(&out);
    // The caller receives ownership of the array inside the returned VARIANT.
    out.vt = VT_ARRAY | VT_VARIANT;
    out.parray = array;
    return out;
  }

  PutReply put_value2(const Call& call) {
    // An array of variants fills the first area cell by cell. Any other VARIANT is converted once
    // and written to every cell.
    if (call.value->vt == (VT_ARRAY | VT_VARIANT)) return put_array(*call.value->parray);
    auto entry = cell_from_variant(*call.value);
    if (!entry) return std::unexpected(entry.error());
    return fill(*entry);
  }

  // Every cell of every area gets `entry`.
  PutReply fill(const Cell& entry) {
    // An empty entry clears content but keeps formats. It walks only stored cells, so no size
    // limit applies even to a whole sheet.
    if (entry.formula.empty() && std::holds_alternative<std::monostate>(entry.value)) {
      for (auto it = sheet_->cells.begin(); it != sheet_->cells.end();) {
        if (contains(it->first)) {
          it->second.value = {};
          it->second.formula.clear();
        }
        // Any cell whose content and format are now both default is erased, so a cleared
        // unformatted cell leaves no entry behind.
        it = it->second.is_blank() ? sheet_->cells.erase(it) : std::next(it);
      }
      return {};
    }
    // All areas are checked before any cell is written, so a refused fill changes nothing.
    for (const auto& area : areas_) {
      if (range_cell_count(area) > kMaxBlockCells) {
        return std::unexpected(excel_fault("The range is too large for the stand-in to fill"));
      }
    }
    // assign keeps each target cell's own format, so one entry can land on differently formatted
    // cells.
    for (const auto& area : areas_) {
      for (auto row = area.start_row; row <= area.end_row; ++row) {
        for (auto column = area.start_column; column <= area.end_column; ++column) {
          assign(*sheet_, row, column, entry);
        }
      }
    }
    return {};
  }

  // Fills the first area from the array's top-left; cells beyond the array get #N/A.
  PutReply put_array(SAFEARRAY& array) {
    // Only the first area is written. Extra areas of a multi-area range are ignored here.
    const auto& a = first();
    if (range_cell_count(a) > kMaxBlockCells) {
      return std::unexpected(excel_fault("The range is too large for the stand-in to fill"));
    }
    // A bound query covers only the dimensions that exist. For a 1-D array the second pair stays
    // {1, 1}.
    const UINT dims = SafeArrayGetDim(&array);
    LONG low[2] = {1, 1};
    LONG high[2] = {1, 1};
    for (UINT d = 0; d < dims; ++d) {
      SafeArrayGetLBound(&array, d + 1, &low[d]);
      SafeArrayGetUBound(&array, d + 1, &high[d]);
    }
    // A one-dimensional array is one row.
    const LONG rows = dims == 2 ? high[0] - low[0] + 1 : 1;
    // For a 1-D array of 4 elements, rows is 1 and columns is 4. For a 2-D array with bounds 1..3
    // by 1..2, rows is 3 and columns is 2.
    const LONG columns = dims == 2 ? high[1] - low[1] + 1 : high[0] - low[0] + 1;
    // Every cell of the area is written, whether or not the array reaches it, so the area is fully
    // overwritten.
    for (auto row = a.start_row; row <= a.end_row; ++row) {
      for (auto column = a.start_column; column <= a.end_column; ++column) {
        const LONG r = static_cast<LONG>(row - a.start_row);
        const LONG c = static_cast<LONG>(column - a.start_column);
        Cell entry;
        // r and c are zero-based offsets into the array. For a 1-D array only row 0 can match, and
        // its index is low[0] + c.
        if (r < rows && c < columns) {
          // For a 1-D array SafeArrayGetElement reads only the first index, so the second slot is
          // never used.
          LONG indices[2] = {dims == 2 ? low[0] + r : low[0] + c, low[1] + c};
          VARIANT element;
          SafeArrayGetElement(&array, indices, &element);
          auto converted = cell_from_variant(element);
          // The fetched element is a copy, so it is cleared once converted, whether or not
          // conversion succeeds.
          VariantClear(&element);
          // A failing element stops the loop. Cells assigned before it keep their new content.
          if (!converted) return std::unexpected(converted.error());
          entry = std::move(*converted);
        } else {
          // Cells outside the array get #N/A. A 1-D array of 2 values written to A1:C2 fills A1
          // and B1, then C1, A2, B2 and C2 all get #N/A.
          entry.value = kNotAvailable;
        }
        // Like fill, assign keeps each cell's existing format.
        assign(*sheet_, row, column, std::move(entry));
      }
    }
    return {};
  }

  bool contains(const CellKey& key) const {
    // True when the key lies in any area. Used to filter stored cells for clearing and
    // SpecialCells.
    return std::ranges::any_of(areas_, [&](const RangeBounds& a) { return in_area(a, key); });
  }

  Reply get_count() const {
    std::uint64_t count = 0;
    // Cells counts every area. Rows and Columns count only the first area's rows or columns.
    switch (span_) {
      case Span::cells:
        for (const auto& area : areas_) count += range_cell_count(area);
        break;
      // For a whole-sheet Rows object this is 1,048,576. A rows Range over A1:C5 counts 5.
      case Span::rows:
        count = first().end_row - first().start_row + 1;
        break;
      case Span::columns:
        count = first().end_column - first().start_column + 1;
        break;
    }
    // Excel's Count overflows past 32 bits; the stand-in answers with a double then.
    if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      // A whole sheet holds 1,048,576 × 16,384 = 17,179,869,184 cells, which is past the int32
      // maximum, so it is sent as a double.
      return variant_r8(static_cast<double>(count));
    }
    return variant_i4(static_cast<std::int32_t>(count));
  }

  // Item(row, column) counts from the first area's top-left and may leave the range;
  // Item(index) walks the cells row by row, or picks a row or column of Rows or Columns.
  Reply get_item(const Call& call) const {
    // The first argument is the only one that Item always needs; a second makes it a (row, column)
    // lookup.
    auto first_index = int_arg(*call.args[0]);
    if (!first_index) return std::unexpected(first_index.error());
    const auto& a = first();
    // Widths use 64 bits so that adding the index and subtracting 1 cannot wrap.
    const std::int64_t width = a.end_column - a.start_column + 1;
    std::int64_t row = 0;
    std::int64_t column = 0;
    if (call.args.size() == 2) {
      auto second_index = int_arg(*call.args[1]);
      if (!second_index) return std::unexpected(second_index.error());
      // Item(row, column) is relative to the first area's top-left and may point outside the
      // range. On B2:D3, Item(3, 1) is B4.
      row = std::int64_t{a.start_row} + *first_index - 1;
      column = std::int64_t{a.start_column} + *second_index - 1;
    } else if (span_ == Span::rows || span_ == Span::columns) {
      const bool rows = span_ == Span::rows;
      // Picks a line relative to the first area. Rows of C2:D4 with Item(2) gives row 3 limited to
      // columns C to D.
      const std::int64_t at = (rows ? a.start_row : a.start_column) + std::int64_t{*first_index} - 1;
      // Below 1 is refused. An index past the range but still inside the sheet is allowed.
      if (*first_index < 1 || at > (rows ? kMaxRows : kMaxColumns)) {
        return std::unexpected(excel_fault("Item is outside the sheet"));
      }
      const auto line = static_cast<std::uint32_t>(at);
      RangeBounds picked = rows ? RangeBounds{line, a.start_column, line, a.end_column}
                                : RangeBounds{a.start_row, line, a.end_row, line};
      return object_reply(derived({picked}));
    } else {
      // Row by row through the first area. On B2:D3, width 3, Item(5) gives row 2 + 4 / 3 = 3 and
      // column 2 + 4 % 3 = 3, so C3.
      row = std::int64_t{a.start_row} + (std::int64_t{*first_index} - 1) / width;
      column = std::int64_t{a.start_column} + (std::int64_t{*first_index} - 1) % width;
      // Integer division truncates toward zero, so Item(0) or a negative index could land inside
      // the sheet. Forcing row 0 sends every such index to the fault below.
      if (*first_index < 1) row = 0;
    }
    // Row and column are checked against the sheet only, not against the range.
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) {
      return std::unexpected(excel_fault("Item is outside the sheet"));
    }
    const auto r = static_cast<std::uint32_t>(row);
    const auto c = static_cast<std::uint32_t>(column);
    return object_reply(derived({RangeBounds{r, c, r, c}}));
  }

  Reply get_special_cells(const Call& call) const {
    auto type = int_arg(*call.args[0]);
    if (!type) return std::unexpected(type.error());
    // A second argument, the value filter, is refused along with every type other than formulas.
    if (*type != kCellTypeFormulas || call.args.size() == 2) {
      return std::unexpected(
          excel_fault(fmt::format("SpecialCells type {} is not offered by the stand-in", *type)));
    }
    std::vector<RangeBounds> found;
    for (const auto& [key, cell] : sheet_->cells) {
      if (!cell.formula.empty() && contains(key)) {
        // Each formula cell becomes its own one-cell area. The result is therefore a multi-area
        // Range in row-major order.
        found.push_back({key.first, key.second, key.first, key.second});
      }
    }
    // An empty result is a fault rather than an empty Range, since a Range needs at least one
    // area.
    if (found.empty()) return std::unexpected(excel_fault("No cells were found."));
    return object_reply(derived(std::move(found)));
  }

  // RowHeight and ColumnWidth: one size for the rows (columns) of the first area, or VT_NULL
  // when they differ.
  template <bool Rows>
  Reply get_size() const {
    // Only lines that have been resized are stored. Any other line has the standard size.
    const auto& sizes = Rows ? sheet_->row_heights : sheet_->column_widths;
    const double standard = Rows ? kStandardRowHeight : kStandardColumnWidth;
    const auto from = Rows ? first().start_row : first().start_column;
    const auto to = Rows ? first().end_row : first().end_column;
    const auto size_of = [&](std::uint32_t i) {
      const auto it = sizes.find(i);
      return it == sizes.end() ? standard : it->second;
    };
    const double size = size_of(from);
    // The first area is uniform when every stored size in it equals the first line's size. In
    // addition, either that size is standard (so unstored lines match too), or every line in the
    // span is stored. Example: rows 2 to 3 both stored at 30 are uniform at 30; rows 1 to 3 with
    // only row 2 at 30 are mixed.
    const bool uniform = std::all_of(sizes.lower_bound(from), sizes.upper_bound(to),
                                     [&](const auto& item) { return item.second == size; }) &&
                         (size == standard ||
                          std::distance(sizes.lower_bound(from), sizes.upper_bound(to)) ==
                              std::int64_t{to} - from + 1);
    // mixed() gives the VT_NULL answer described above.
    return uniform ? variant_r8(size) : mixed();
  }

  template <bool Rows>
  PutReply put_size(const Call& call) {
    double size = 0;
    // A double is taken as is. Otherwise int_arg must read the value, and its fault is returned if
    // it cannot.
    if (call.value->vt == VT_R8) {
      size = call.value->dblVal;
    } else if (auto number = int_arg(*call.value)) {
      size = *number;
    } else {
      return std::unexpected(number.error());
    }
    const double limit = Rows ? 409.0 : 255.0;
    // Written as a negated range test so that a NaN also fails. The bounds are 409 for heights and
    // 255 for widths.
    if (!(size >= 0 && size <= limit)) {
      return std::unexpected(excel_fault(fmt::format(
          "Unable to set the {} property", Rows ? "RowHeight" : "ColumnWidth")));
    }
    auto& sizes = Rows ? sheet_->row_heights : sheet_->column_widths;
    for (const auto& area : areas_) {
      const auto from = Rows ? area.start_row : area.start_column;
      const auto to = Rows ? area.end_row : area.end_column;
      // Every line of every area is stored explicitly, even when the size equals the standard one.
      for (auto i = from; i <= to; ++i) sizes[i] = size;
    }
    return {};
  }

  // Insert and Delete move cells along one axis: entire rows and columns move as such, an
  // explicit Shift decides for other cells, and without one the range's shape does (a range
  // taller than wide moves cells sideways).
  std::expected<Axis, Fault> shift_axis(const Call& call, std::int32_t along_rows,
                                        std::int32_t along_columns,
                                        std::string_view method) const {
    const auto failed = [&] {
      return std::unexpected(excel_fault(fmt::format("{} method of Range class failed", method)));
    };
    // Insert and Delete need a single area. Multiple areas fail with Excel's generic method
    // message.
    if (areas_.size() != 1) return failed();
    const auto& a = first();
    // Full-width rows always move as rows, and full-height columns as columns, whatever Shift
    // says.
    if (a.start_column == 1 && a.end_column == kMaxColumns) return Axis::rows;
    if (a.start_row == 1 && a.end_row == kMaxRows) return Axis::columns;
    // With no Shift, A1:A3 (taller than wide) gives Axis::columns, moving cells sideways. A1:C1
    // gives Axis::rows.
    if (call.args.empty()) {
      return (a.end_row - a.start_row) > (a.end_column - a.start_column) ? Axis::columns
                                                                        : Axis::rows;
    }
    auto shift = int_arg(*call.args[0]);
    if (!shift) return std::unexpected(shift.error());
    // along_rows and along_columns are the two Shift values this method accepts. Any other value
    // fails.
    if (*shift == along_rows) return Axis::rows;
    if (*shift == along_columns) return Axis::columns;
    return failed();
  }

  Reply insert(const Call& call) {
    auto axis = shift_axis(call, kShiftDown, kShiftToRight, "Insert");
    if (!axis) return std::unexpected(axis.error());
    // insert_cells can refuse, and its message becomes an Excel fault. delete_cells reports no
    // failure.
    if (auto done = insert_cells(*sheet_, first(), *axis); !done) {
      return std::unexpected(excel_fault(done.error()));
    }
    return variant_bool(true);
  }

  Reply remove(const Call& call) {
    auto axis = shift_axis(call, kShiftUp, kShiftToLeft, "Delete");
    if (!axis) return std::unexpected(axis.error());
    // Only the first area is passed. shift_axis has already ensured there is exactly one.
    delete_cells(*sheet_, first(), *axis);
    return variant_bool(true);
  }

  // Only whole rows or columns (Rows, Columns, EntireRow, EntireColumn) can be fitted.
  Reply fit() {
    const auto& a = first();
    // Rows counts either as a Rows span or as areas that cover every column. Columns likewise for
    // every row.
    const bool rows = span_ == Span::rows || (a.start_column == 1 && a.end_column == kMaxColumns);
    const bool columns = span_ == Span::columns || (a.start_row == 1 && a.end_row == kMaxRows);
    if (!rows && !columns) return std::unexpected(excel_fault("AutoFit method of Range class failed"));
    // When both hold, as for the whole sheet, rows are fitted.
    for (const auto& area : areas_) auto_fit(*sheet_, area, rows ? Axis::rows : Axis::columns);
    return variant_bool(true);
  }

  // Copy(Destination) and Cut(Destination) move whole cells (content and format): to one cell
  // (the paste's top-left), to a range of the source's size, or for Copy to a whole multiple of
  // it, tiled. Formulas keep their text unadjusted.
  Reply transfer(const Call& call, bool cut) {
    // The destination must be a Range from this process. Any other object or VARIANT type gives a
    // type mismatch.
    const auto* destination = call.args[0]->vt == VT_DISPATCH
                                  ? dynamic_cast<const Range*>(call.args[0]->pdispVal)
                                  : nullptr;
    if (destination == nullptr) return std::unexpected(Fault{DISP_E_TYPEMISMATCH, {}});
    // Ranges from another Instance do not share its workbooks, so cross-instance pastes are
    // refused.
    if (destination->instance() != instance()) {
      return std::unexpected(excel_fault("The stand-in pastes within one Excel only"));
    }
    if (areas_.size() != 1 || destination->areas_.size() != 1) {
      return std::unexpected(excel_fault("This action won't work on multiple selections."));
    }
    const auto& from = first();
    const auto& to = destination->first();
    const std::uint32_t height = from.end_row - from.start_row + 1;
    const std::uint32_t width = from.end_column - from.start_column + 1;
    const std::uint32_t to_height = to.end_row - to.start_row + 1;
    const std::uint32_t to_width = to.end_column - to.start_column + 1;
    std::uint32_t tiles_down = 1;
    std::uint32_t tiles_across = 1;
    // A single-cell destination is always accepted, and the copy spreads from it at the source's
    // size.
    if (to_height != 1 || to_width != 1) {
      const bool same = to_height == height && to_width == width;
      // Only Copy may tile. Copying A1:B2 (2 by 2) into D1:G4 (4 by 4) gives 2 tiles down and 2
      // across, while Cut needs the exact shape.
      const bool multiple = !cut && to_height % height == 0 && to_width % width == 0;
      if (!same && !multiple) {
        return std::unexpected(excel_fault(
            "The information cannot be pasted because the Copy area and the paste area are not "
            "the same size and shape."));
      }
      // For a same-size destination both divisions give 1.
      tiles_down = to_height / height;
      tiles_across = to_width / width;
    }
    // Computed in 64 bits so that a large paste near the sheet's edge cannot wrap around before
    // the check.
    if (std::uint64_t{to.start_row} + std::uint64_t{height} * tiles_down - 1 > kMaxRows ||
        std::uint64_t{to.start_column} + std::uint64_t{width} * tiles_across - 1 > kMaxColumns) {
      return std::unexpected(excel_fault(
          "The information cannot be pasted because the paste area would leave the sheet."));
    }
    // Taken first, so a paste over its own source reads the cells as they were.
    std::vector<std::pair<CellKey, Cell>> taken;
    for (const auto& [key, cell] : sheet_->cells) {
      if (in_area(from, key)) {
        taken.emplace_back(CellKey{key.first - from.start_row, key.second - from.start_column},
                           cell);
      }
    }
    // Cut clears the source before pasting. Any overlap of source and destination therefore ends
    // up with the pasted cells.
    if (cut) erase_cells(*sheet_, from);
    Sheet& target = *destination->sheet_;
    for (std::uint32_t down = 0; down < tiles_down; ++down) {
      for (std::uint32_t across = 0; across < tiles_across; ++across) {
        const std::uint32_t top = to.start_row + down * height;
        const std::uint32_t left = to.start_column + across * width;
        // Each tile is cleared first, so blank source cells leave blank targets instead of keeping
        // old content.
        erase_cells(target, {top, left, top + height - 1, left + width - 1});
        for (const auto& [offset, cell] : taken) {
          // Whole cells are copied with their format. put drops any that are blank, and formula
          // text is not adjusted.
          target.put(top + offset.first, left + offset.second, cell);
        }
      }
    }
    return variant_bool(true);
  }

  // Removes every stored cell of the area, content and format together.
  static void erase_cells(Sheet& sheet, const RangeBounds& area) {
    std::erase_if(sheet.cells, [&](const auto& item) { return in_area(area, item.first); });
  }

  // Gives the RangeMembers table functions access to the private helpers and fields.
  friend struct RangeMembers;
  // Kept so that derived ranges and FormatConditions see the same workbook.
  std::shared_ptr<Workbook> workbook_;
  std::shared_ptr<Sheet> sheet_;
  // Never empty. Copy, Insert, Delete and Value2 arrays use only the first area.
  std::vector<RangeBounds> areas_;
  // Set by Rows and Columns and by Worksheet.Rows or Columns. Derived ranges from Item and
  // EntireRow go back to cells.
  Span span_;
};

// Static adapters that the member table points at. Each forwards to a Range method or reads its
// fields directly.
struct RangeMembers {
  static Reply value2(Range& r, const Call&) { return r.get_value2(); }
  static PutReply set_value2(Range& r, const Call& c) { return r.put_value2(c); }
  // An unstored cell answers "" instead of an error.
  static Reply formula(Range& r, const Call&) {
    auto cell = r.only_cell();
    if (!cell) return std::unexpected(cell.error());
    return variant_text(*cell == nullptr ? "" : formula_text(**cell));
  }
  // Formula is written the same way as Value2. A text starting with "=" becomes a formula through
  // cell_from_entry.
  static PutReply set_formula(Range& r, const Call& c) { return r.put_value2(c); }
  // Uses formatted_text, so a number shows in its cell's number format where that format is one
  // that formatted_text knows.
  static Reply text(Range& r, const Call&) {
    auto cell = r.only_cell();
    if (!cell) return std::unexpected(cell.error());
    return variant_text(*cell == nullptr ? "" : formatted_text(**cell));
  }
  static Reply address(Range& r, const Call&) {
    return variant_text(format_address(r.areas_));
  }
  static Reply count(Range& r, const Call&) { return r.get_count(); }
  // Same areas, read as rows. Count and Item then work per row.
  static Reply rows(Range& r, const Call&) {
    return object_reply(r.derived(r.areas_, Span::rows));
  }
  static Reply columns(Range& r, const Call&) {
    return object_reply(r.derived(r.areas_, Span::columns));
  }
  static Reply item(Range& r, const Call& c) { return r.get_item(c); }
  static Reply special_cells(Range& r, const Call& c) { return r.get_special_cells(c); }
  static Reply row_height(Range& r, const Call&) { return r.get_size<true>(); }
  static PutReply set_row_height(Range& r, const Call& c) { return r.put_size<true>(c); }
  static Reply column_width(Range& r, const Call&) { return r.get_size<false>(); }
  static PutReply set_column_width(Range& r, const Call& c) { return r.put_size<false>(c); }
  // Each area is widened to every column. B2:C3 becomes $2:$3.
  static Reply entire_row(Range& r, const Call&) {
    std::vector<RangeBounds> rows;
    for (const auto& a : r.areas_) rows.push_back({a.start_row, 1, a.end_row, kMaxColumns});
    return object_reply(r.derived(std::move(rows)));
  }
  static Reply entire_column(Range& r, const Call&) {
    std::vector<RangeBounds> columns;
    for (const auto& a : r.areas_) columns.push_back({1, a.start_column, kMaxRows, a.end_column});
    return object_reply(r.derived(std::move(columns)));
  }
  static Reply insert(Range& r, const Call& c) { return r.insert(c); }
  static Reply remove(Range& r, const Call& c) { return r.remove(c); }
  static Reply auto_fit(Range& r, const Call&) { return r.fit(); }
  // A FormatConditions object over this range's areas, sharing the same workbook and sheet.
  static Reply format_conditions(Range& r, const Call&) {
    return object_reply(new_format_conditions(r.instance(), r.workbook_, r.sheet_, r.areas_));
  }
  static Reply copy(Range& r, const Call& c) { return r.transfer(c, false); }
  static Reply cut(Range& r, const Call& c) { return r.transfer(c, true); }
  // Values, formulas and formats go.
  static Reply clear(Range& r, const Call&) {
    // Unlike Value2 = Empty, this drops the cells' formats too.
    for (const auto& area : r.areas_) Range::erase_cells(*r.sheet_, area);
    return variant_bool(true);
  }
  // One template per style property. The StyleMember reference chooses which field read_style and
  // write_style touch.
  template <const StyleMember& Style>
  static Reply style(Range& r, const Call&) {
    return read_style({r.instance(), r.sheet_, r.areas_}, Style);
  }
  template <const StyleMember& Style>
  static PutReply set_style(Range& r, const Call& c) {
    return write_style({r.instance(), r.sheet_, r.areas_}, Style, *c.value, "Range");
  }
  // Font, Interior and Borders are built by the factory given as the template argument over this
  // range's cells.
  template <ExcelObject* (*Make)(StyledCells)>
  static Reply format_object(Range& r, const Call&) {
    return object_reply(Make({r.instance(), r.sheet_, r.areas_}));
  }
};

// Members are looked up by name in this table. A nullptr setter makes the property read-only.
std::span<const Member<Range>> Range::members() {
  using M = RangeMembers;
  // Function-local static, built once and returned as a span on every call.
  static const Member<Range> table[] = {
      {"Value2", &M::value2, &M::set_value2},
      {"Formula", &M::formula, &M::set_formula},
      {"Text", &M::text, nullptr},
      {"Address", &M::address, nullptr},
      {"Count", &M::count, nullptr},
      {"Rows", &M::rows, nullptr},
      {"Columns", &M::columns, nullptr},
      {"Item", &M::item, nullptr, {1, 2}},
      {"SpecialCells", &M::special_cells, nullptr, {1, 2}},
      {"RowHeight", &M::row_height, &M::set_row_height},
      {"ColumnWidth", &M::column_width, &M::set_column_width},
      {"EntireRow", &M::entire_row, nullptr},
      {"EntireColumn", &M::entire_column, nullptr},
      {"Insert", &M::insert, nullptr, {0, 2}},
      {"Delete", &M::remove, nullptr, {0, 1}},
      {"AutoFit", &M::auto_fit, nullptr},
      {"FormatConditions", &M::format_conditions, nullptr},
      {"Copy", &M::copy, nullptr, {1, 1}},
      {"Cut", &M::cut, nullptr, {1, 1}},
      {"Clear", &M::clear, nullptr},
      {"NumberFormat", &M::style<kNumberFormat>, &M::set_style<kNumberFormat>},
      {"HorizontalAlignment", &M::style<kHorizontalAlignment>,
       &M::set_style<kHorizontalAlignment>},
      {"VerticalAlignment", &M::style<kVerticalAlignment>, &M::set_style<kVerticalAlignment>},
      {"WrapText", &M::style<kWrapText>, &M::set_style<kWrapText>},
      {"ShrinkToFit", &M::style<kShrinkToFit>, &M::set_style<kShrinkToFit>},
      {"Orientation", &M::style<kOrientation>, &M::set_style<kOrientation>},
      {"IndentLevel", &M::style<kIndentLevel>, &M::set_style<kIndentLevel>},
      {"ReadingOrder", &M::style<kReadingOrder>, &M::set_style<kReadingOrder>},
      {"Font", &M::format_object<&new_font>, nullptr},
      {"Interior", &M::format_object<&new_interior>, nullptr},
      {"Borders", &M::format_object<&new_borders>, nullptr},
  };
  return table;
}

// ---------------------------------------------------------------------------------------------

class Worksheet final : public ExcelClass<Worksheet> {
 public:
  // A worksheet object holds its Sheet through a shared_ptr. It stays usable after the sheet is
  // removed from the workbook, which position() reports.
  Worksheet(std::shared_ptr<Instance> instance, std::shared_ptr<Workbook> workbook,
            std::shared_ptr<Sheet> sheet)
      : ExcelClass(std::move(instance)), workbook(std::move(workbook)), sheet(std::move(sheet)) {}

  static std::span<const Member<Worksheet>> members();
  std::string describe() const override { return fmt::format("Worksheet({})", sheet->name); }
  // Where the sheet stands in its workbook; none once deleted.
  std::optional<std::size_t> position() const {
    // Matched by pointer identity, not by name, so renaming does not lose the sheet.
    const auto it = std::ranges::find(workbook->sheets, sheet);
    if (it == workbook->sheets.end()) return std::nullopt;
    return static_cast<std::size_t>(it - workbook->sheets.begin());
  }

  std::shared_ptr<Workbook> workbook;
  std::shared_ptr<Sheet> sheet;
};

// Rows and Columns of a sheet: all of them, or with an index the one row (column).
template <bool Rows>
Reply whole_lines(Worksheet& w, const Call& c) {
  // Without an index the whole sheet is covered: every row or every column.
  std::uint32_t from = 1;
  std::uint32_t to = Rows ? kMaxRows : kMaxColumns;
  if (!c.args.empty()) {
    auto index = int_arg(*c.args[0]);
    if (!index) return std::unexpected(index.error());
    // Rows(0) and Rows(1048577) are refused. Rows(3) covers row 3 across all columns.
    if (*index < 1 || static_cast<std::uint32_t>(*index) > to) {
      return std::unexpected(excel_fault(fmt::format(
          "Unable to get the {} property of the Worksheet class", Rows ? "Rows" : "Columns")));
    }
    from = to = static_cast<std::uint32_t>(*index);
  }
  // The range is built with a Rows or Columns span, so Count and Item count lines and AutoFit
  // accepts it.
  const RangeBounds lines = Rows ? RangeBounds{from, 1, to, kMaxColumns}
                                 : RangeBounds{1, from, kMaxRows, to};
  return object_reply(new Range(w.instance(), w.workbook, w.sheet, {lines},
                                Rows ? Span::rows : Span::columns));
}

std::span<const Member<Worksheet>> Worksheet::members() {
  // Name is read-write; Range, UsedRange, Rows and Columns return new objects; Move and Delete
  // change the workbook's sheet list.
  static const Member<Worksheet> table[] = {
      {"Name",
       [](Worksheet& w, const Call&) -> Reply {
         return variant_text(w.sheet->name);
       },
       [](Worksheet& w, const Call& c) -> PutReply {
         auto name = text_arg(*c.value);
         if (!name) return std::unexpected(name.error());
         // The sheet itself is passed as self, so renaming it to a different case of its own name
         // passes the uniqueness rule.
         if (auto ok = check_sheet_name(*w.workbook, *name, w.sheet.get()); !ok) {
           return std::unexpected(excel_fault(ok.error()));
         }
         w.sheet->name = *name;
         return {};
       }},
      {"Range",
       [](Worksheet& w, const Call& c) -> Reply {
         auto text = text_arg(*c.args[0]);
         if (!text) return std::unexpected(text.error());
         // Addresses, including defined names, resolve against this workbook and sheet. A parse
         // failure becomes an Excel fault.
         auto areas = parse_address(*w.workbook, *w.sheet, *text);
         if (!areas) return std::unexpected(excel_fault(areas.error()));
         return object_reply(new Range(w.instance(), w.workbook, w.sheet, std::move(*areas)));
       },
       nullptr, {1, 1}},
      {"UsedRange",
       [](Worksheet& w, const Call&) -> Reply {
         // On an empty sheet used_bounds gives A1, so UsedRange is never empty.
         return object_reply(
             new Range(w.instance(), w.workbook, w.sheet, {used_bounds(*w.sheet)}));
       },
       nullptr},
      {"Rows", &whole_lines<true>, nullptr, {0, 1}},
      {"Columns", &whole_lines<false>, nullptr, {0, 1}},
      // Move(Before): the sheet goes just before another sheet of its workbook and becomes
      // the active one.
      {"Move",
       [](Worksheet& w, const Call& c) -> Reply {
         // Before must be a Worksheet object of this process. A VT_DISPATCH that is not one fails
         // as a type mismatch.
         const auto* before = c.args[0]->vt == VT_DISPATCH
                                  ? dynamic_cast<const Worksheet*>(c.args[0]->pdispVal)
                                  : nullptr;
         if (before == nullptr) return std::unexpected(Fault{DISP_E_TYPEMISMATCH, {}});
         // Workbooks are compared by shared pointer, so two objects of the same workbook count as
         // the same.
         if (before->workbook != w.workbook) {
           return std::unexpected(
               excel_fault("The stand-in moves sheets within their own workbook only"));
         }
         auto& sheets = w.workbook->sheets;
         const auto moved = w.position();
         const auto target = before->position();
         if (!moved || !target) return std::unexpected(excel_fault("The sheet has been deleted"));
         // Held by value so the sheet survives its erase until it is inserted again.
         auto sheet = sheets[*moved];
         sheets.erase(sheets.begin() + static_cast<std::ptrdiff_t>(*moved));
         // Erasing shifts later positions down by one. With [A, B, C], moving A before C gives
         // target 2, then at 1, so the list becomes [B, A, C].
         const auto at = *target > *moved ? *target - 1 : *target;
         sheets.insert(sheets.begin() + static_cast<std::ptrdiff_t>(at), std::move(sheet));
         // The moved sheet becomes active at its new index.
         w.workbook->active_sheet = at;
         return nothing();
       },
       nullptr, {1, 1}},
      // No confirmation prompt is modelled, so DisplayAlerts does not matter here.
      {"Delete",
       [](Worksheet& w, const Call&) -> Reply {
         auto& book = *w.workbook;
         const auto at = w.position();
         if (!at) return std::unexpected(excel_fault("The sheet has been deleted"));
         // The last remaining sheet cannot be deleted.
         if (book.sheets.size() == 1) {
           return std::unexpected(
               excel_fault("A workbook must contain at least one visible worksheet."));
         }
         book.sheets.erase(book.sheets.begin() + static_cast<std::ptrdiff_t>(*at));
         // Keeps the active index pointing at a valid sheet. With [A, B, C] and C active, deleting
         // A moves the index to 1, still C. Deleting C itself leaves index 2 equal to the new
         // size, so it drops to B.
         if (book.active_sheet > *at || book.active_sheet == book.sheets.size()) {
           --book.active_sheet;
         }
         return variant_bool(true);
       },
       nullptr},
  };
  return table;
}

// ---------------------------------------------------------------------------------------------

// Finds the position of an item by 1-based index or by name (ignoring case).
template <typename Items, typename NameOf>
std::expected<std::size_t, Fault> find_item(const Items& items, const VARIANT& key,
                                            NameOf name_of) {
  // key_arg reads the key as either an int32 index or a text name.
  auto wanted = key_arg(key);
  if (!wanted) return std::unexpected(wanted.error());
  // Indexes are 1-based. Index 0 or past the end falls through to DISP_E_BADINDEX.
  if (const auto* index = std::get_if<std::int32_t>(&*wanted)) {
    if (*index >= 1 && static_cast<std::size_t>(*index) <= items.size()) {
      return static_cast<std::size_t>(*index - 1);
    }
  } else {
    const auto& name = std::get<std::string>(*wanted);
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The first item whose name matches ignoring case is returned.
      if (equal_ignoring_case(name_of(items[i]), name)) return i;
    }
  }
  return std::unexpected(Fault{DISP_E_BADINDEX, {}});
}

// A Worksheets collection over one workbook, reading its live sheet list on each call.
class Worksheets final : public ExcelClass<Worksheets> {
 public:
  Worksheets(std::shared_ptr<Instance> instance, std::shared_ptr<Workbook> workbook)
      : ExcelClass(std::move(instance)), workbook(std::move(workbook)) {}

  static std::span<const Member<Worksheets>> members();
  std::string describe() const override { return fmt::format("Worksheets({})", workbook->name); }

  std::shared_ptr<Workbook> workbook;
};

std::span<const Member<Worksheets>> Worksheets::members() {
  static const Member<Worksheets> table[] = {
      {"Count",
       [](Worksheets& w, const Call&) -> Reply {
         return variant_i4(static_cast<std::int32_t>(w.workbook->sheets.size()));
       },
       nullptr},
      {"Item",
       [](Worksheets& w, const Call& c) -> Reply {
         auto at = find_item(w.workbook->sheets, *c.args[0],
                             [](const auto& sheet) -> const std::string& { return sheet->name; });
         if (!at) return std::unexpected(at.error());
         // Each Item call creates a new Worksheet object over the same shared Sheet.
         return object_reply(new Worksheet(w.instance(), w.workbook, w.workbook->sheets[*at]));
       },
       nullptr, {1, 1}},
      {"Add",
       [](Worksheets& w, const Call& c) -> Reply {
         if (!c.args.empty()) {
           return std::unexpected(excel_fault("The stand-in's Worksheets.Add takes no argument"));
         }
         auto& book = *w.workbook;
         // take_sheet_name gives the first free "Sheet{n}", so two Adds never produce the same
         // name.
         auto sheet = std::make_shared<Sheet>();
         sheet->name = book.take_sheet_name();
         // A new sheet goes before the active one and becomes active.
         book.sheets.insert(book.sheets.begin() + static_cast<std::ptrdiff_t>(book.active_sheet),
                            sheet);
         // Inserting at active_sheet leaves that index pointing at the new sheet, which is how it
         // becomes active without changing active_sheet.
         return object_reply(new Worksheet(w.instance(), w.workbook, std::move(sheet)));
       },
       nullptr, {0, 4}},
  };
  return table;
}

// ---------------------------------------------------------------------------------------------

bool is_valid_defined_name(std::string_view name) {
  // A first character may be a letter, underscore, backslash or any byte from 0x80 up. Later
  // characters also allow digits and periods.
  const auto ok_first = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '\\' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  const auto ok_rest = [&](char c) { return ok_first(c) || (c >= '0' && c <= '9') || c == '.'; };
  // An empty name, one over 255 characters, or any character outside those sets is refused.
  if (name.empty() || name.size() > 255 || !ok_first(name.front()) ||
      !std::all_of(name.begin() + 1, name.end(), ok_rest)) {
    return false;
  }
  // A name that reads as a cell reference would be ambiguous.
  auto cell = parse_cell_reference(name);
  // Refused only when parse_cell_reference reads the name as a cell inside the sheet's limits.
  return !(cell && cell->row <= kMaxRows && cell->column <= kMaxColumns);
}

// A Name object stores only the name's text and looks it up on each call, so a name deleted
// elsewhere is reported instead of dangling.
class Name final : public ExcelClass<Name> {
 public:
  Name(std::shared_ptr<Instance> instance, std::shared_ptr<Workbook> workbook, std::string name)
      : ExcelClass(std::move(instance)), workbook(std::move(workbook)), name(std::move(name)) {}

  static std::span<const Member<Name>> members();
  std::string describe() const override { return fmt::format("Name({})", name); }

  std::expected<const DefinedName*, Fault> defined() const {
    // find_name is called each time, since the vector of names can reallocate when names are
    // added.
    const DefinedName* found = workbook->find_name(name);
    if (found == nullptr) return std::unexpected(excel_fault("The name has been deleted"));
    return found;
  }

  std::shared_ptr<Workbook> workbook;
  std::string name;
};

std::span<const Member<Name>> Name::members() {
  static const Member<Name> table[] = {
      {"Name",
       [](Name& n, const Call&) -> Reply {
         auto defined = n.defined();
         if (!defined) return std::unexpected(defined.error());
         return variant_text((*defined)->name);
       },
       nullptr},
      {"RefersTo",
       [](Name& n, const Call&) -> Reply {
         auto defined = n.defined();
         if (!defined) return std::unexpected(defined.error());
         return variant_text((*defined)->refers_to);
       },
       nullptr},
      {"Delete",
       [](Name& n, const Call&) -> Reply {
         auto defined = n.defined();
         if (!defined) return std::unexpected(defined.error());
         // Erased by address, which matches the one entry that find_name returned.
         std::erase_if(n.workbook->names, [&](const DefinedName& d) { return &d == *defined; });
         return nothing();
       },
       nullptr},
  };
  return table;
}

// A Names collection over one workbook's defined names.
class Names final : public ExcelClass<Names> {
 public:
  Names(std::shared_ptr<Instance> instance, std::shared_ptr<Workbook> workbook)
      : ExcelClass(std::move(instance)), workbook(std::move(workbook)) {}

  static std::span<const Member<Names>> members();
  std::string describe() const override { return fmt::format("Names({})", workbook->name); }

  std::shared_ptr<Workbook> workbook;
};

std::span<const Member<Names>> Names::members() {
  static const Member<Names> table[] = {
      {"Count",
       [](Names& n, const Call&) -> Reply {
         return variant_i4(static_cast<std::int32_t>(n.workbook->names.size()));
       },
       nullptr},
      {"Item",
       [](Names& n, const Call& c) -> Reply {
         auto at = find_item(n.workbook->names, *c.args[0],
                             [](const DefinedName& d) -> const std::string& { return d.name; });
         if (!at) return std::unexpected(at.error());
         return object_reply(new Name(n.instance(), n.workbook, n.workbook->names[*at].name));
       },
       nullptr, {1, 1}},
      // Add(Name, RefersTo) defines a name, or redefines one that exists.
      {"Add",
       [](Names& n, const Call& c) -> Reply {
         auto name = text_arg(*c.args[0]);
         if (!name) return std::unexpected(name.error());
         auto refers_to = text_arg(*c.args[1]);
         if (!refers_to) return std::unexpected(refers_to.error());
         // The name's form is checked. refers_to is stored as given, without parsing.
         if (!is_valid_defined_name(*name)) {
           return std::unexpected(
               excel_fault(fmt::format("The name '{}' is not a valid defined name", *name)));
         }
         auto& names = n.workbook->names;
         // A name that matches ignoring case is redefined in place and keeps its stored spelling.
         const auto it = std::ranges::find_if(
             names, [&](const DefinedName& d) { return equal_ignoring_case(d.name, *name); });
         if (it != names.end()) {
           it->refers_to = *refers_to;
         } else {
           names.push_back({*name, *refers_to});
         }
         // The returned Name carries the spelling passed in, and it looks the definition up
         // through find_name.
         return object_reply(new Name(n.instance(), n.workbook, *name));
       },
       nullptr, {2, 2}},
  };
  return table;
}

// ---------------------------------------------------------------------------------------------

class WorkbookObject final : public ExcelClass<WorkbookObject> {
 public:
  // Wraps one workbook. Several WorkbookObjects can share the same Workbook.
  WorkbookObject(std::shared_ptr<Instance> instance, std::shared_ptr<Workbook> workbook)
      : ExcelClass(std::move(instance)), workbook(std::move(workbook)) {}

  static std::span<const Member<WorkbookObject>> members();
  std::string describe() const override { return fmt::format("Workbook({})", workbook->name); }

  std::shared_ptr<Workbook> workbook;
};

std::span<const Member<WorkbookObject>> WorkbookObject::members() {
  using W = WorkbookObject;
  static const Member<W> table[] = {
      {"Name",
       [](W& w, const Call&) -> Reply {
         return variant_text(w.workbook->name);
       },
       nullptr},
      {"Worksheets",
       [](W& w, const Call&) -> Reply {
         return object_reply(new Worksheets(w.instance(), w.workbook));
       },
       nullptr},
      {"Names",
       [](W& w, const Call&) -> Reply {
         return object_reply(new Names(w.instance(), w.workbook));
       },
       nullptr},
      {"Activate",
       [](W& w, const Call&) -> Reply {
         // The workbook is found by pointer in the instance's list. A closed workbook is absent
         // and faults.
         auto& books = w.instance()->workbooks;
         const auto it = std::ranges::find(books, w.workbook);
         if (it == books.end()) return std::unexpected(excel_fault("The workbook is closed"));
         w.instance()->active_workbook = static_cast<std::size_t>(it - books.begin());
         return nothing();
       },
       nullptr},
      // A workbook never saved has no file of its own to save into.
      {"Save",
       [](W& w, const Call&) -> Reply {
         // Save writes only to the path the workbook was opened from. Books made by Workbooks.Add
         // have no path.
         if (w.workbook->path.empty()) {
           return std::unexpected(excel_fault(fmt::format(
               "'{}' has no file yet; the stand-in saves only opened workbooks",
               w.workbook->name)));
         }
         if (auto ok = save_workbook_file(*w.workbook, w.workbook->path); !ok) {
           return std::unexpected(excel_fault(ok.error()));
         }
         return nothing();
       },
       nullptr},
      {"SaveCopyAs",
       [](W& w, const Call& c) -> Reply {
         auto path = text_arg(*c.args[0]);
         if (!path) return std::unexpected(path.error());
         // The copy goes to the given path, and the workbook's own path stays unchanged.
         if (auto ok = save_workbook_file(*w.workbook, *path); !ok) {
           return std::unexpected(excel_fault(ok.error()));
         }
         return nothing();
       },
       nullptr, {1, 1}},
  };
  return table;
}

// ---------------------------------------------------------------------------------------------

class Workbooks final : public ExcelClass<Workbooks> {
 public:
  // Holds no state of its own. Every member reads the Instance's workbook list.
  explicit Workbooks(std::shared_ptr<Instance> instance) : ExcelClass(std::move(instance)) {}

  static std::span<const Member<Workbooks>> members();
  std::string describe() const override { return "Workbooks"; }

  // Shared by Add and Open. The book is appended and its index, the last one, becomes
  // active_workbook.
  Reply opened(std::shared_ptr<Workbook> workbook) {
    auto& books = instance()->workbooks;
    books.push_back(workbook);
    instance()->active_workbook = books.size() - 1;
    return object_reply(new WorkbookObject(instance(), std::move(workbook)));
  }
};

std::span<const Member<Workbooks>> Workbooks::members() {
  static const Member<Workbooks> table[] = {
      {"Count",
       [](Workbooks& w, const Call&) -> Reply {
         return variant_i4(static_cast<std::int32_t>(w.instance()->workbooks.size()));
       },
       nullptr},
      {"Item",
       [](Workbooks& w, const Call& c) -> Reply {
         const auto& books = w.instance()->workbooks;
         auto at = find_item(books, *c.args[0],
                             [](const auto& book) -> const std::string& { return book->name; });
         if (!at) return std::unexpected(at.error());
         return object_reply(new WorkbookObject(w.instance(), books[*at]));
       },
       nullptr, {1, 1}},
      // A new workbook "Book{n}" with one sheet, made active.
      {"Add",
       [](Workbooks& w, const Call& c) -> Reply {
         if (!c.args.empty()) {
           return std::unexpected(excel_fault("The stand-in's Workbooks.Add takes no argument"));
         }
         auto book = std::make_shared<Workbook>();
         // The counter lives in the Instance and only increases, so closing a book never reuses
         // its number.
         book->name = fmt::format("Book{}", w.instance()->next_book_number++);
         book->sheets.push_back(std::make_shared<Sheet>());
         book->sheets.back()->name = book->take_sheet_name();
         return w.opened(std::move(book));
       },
       nullptr, {0, 1}},
      // Open(Filename) reads the stand-in's JSON workbook file; the same file again answers
      // with the open workbook.
      {"Open",
       [](Workbooks& w, const Call& c) -> Reply {
         auto path = text_arg(*c.args[0]);
         if (!path) return std::unexpected(path.error());
         // The file is read before the duplicate check, so an unreadable file faults even when a
         // book of that name is open.
         auto book = load_workbook_file(*path);
         if (!book) return std::unexpected(excel_fault(book.error()));
         // Open workbooks are matched by name ignoring case.
         if (auto open = w.instance()->find_workbook((*book)->name)) {
           // The same name from a different path is refused. Excel cannot hold two books with one
           // name.
           if (open->path != *path) {
             return std::unexpected(excel_fault(fmt::format(
                 "A workbook named '{}' is already open", (*book)->name)));
           }
           // Reopening the same path returns the book already open. The freshly loaded copy is
           // discarded.
           return object_reply(new WorkbookObject(w.instance(), std::move(open)));
         }
         return w.opened(std::move(*book));
       },
       nullptr, {1, 1}},
  };
  return table;
}

// ---------------------------------------------------------------------------------------------

class Application final : public ExcelClass<Application> {
 public:
  // The root object for a COM client. Everything else is reached from its Workbooks member.
  explicit Application(std::shared_ptr<Instance> instance) : ExcelClass(std::move(instance)) {}

  static std::span<const Member<Application>> members();
  std::string describe() const override { return "Application"; }
};

// One getter per bool field of Instance, chosen by a pointer-to-member template argument.
template <bool Instance::*Field>
Reply get_flag(Application& a, const Call&) {
  return variant_bool((*a.instance()).*Field);
}

template <bool Instance::*Field>
PutReply put_flag(Application& a, const Call& c) {
  // bool_arg decides which VARIANTs count as a flag. Its fault is passed on unchanged.
  auto flag = bool_arg(*c.value);
  if (!flag) return std::unexpected(flag.error());
  (*a.instance()).*Field = *flag;
  return {};
}

// An integer property that accepts only the values listed.
template <std::int32_t Instance::*Field, std::int32_t... Allowed>
struct EnumProperty {
  static Reply get(Application& a, const Call&) {
    return variant_i4((*a.instance()).*Field);
  }
  static PutReply put(Application& a, const Call& c) {
    auto number = int_arg(*c.value);
    if (!number) return std::unexpected(number.error());
    // A fold over the allowed values. The value is refused when it differs from all of them, so
    // for Calculation 2 is accepted and 3 is refused.
    if (((*number != Allowed) && ...)) {
      return std::unexpected(excel_fault(fmt::format("The value {} is not accepted", *number)));
    }
    (*a.instance()).*Field = *number;
    return {};
  }
};
using CalculationProperty = EnumProperty<&Instance::calculation, -4105, -4135, 2>;
using WindowStateProperty = EnumProperty<&Instance::window_state, -4143, -4137, -4140>;

// Flags are plain reads and writes of Instance fields. Ready has no setter.
std::span<const Member<Application>> Application::members() {
  static const Member<Application> table[] = {
      {"Workbooks",
       [](Application& a, const Call&) -> Reply {
         return object_reply(new Workbooks(a.instance()));
       },
       nullptr},
      {"Visible", &get_flag<&Instance::visible>, &put_flag<&Instance::visible>},
      {"DisplayAlerts", &get_flag<&Instance::display_alerts>,
       &put_flag<&Instance::display_alerts>},
      {"Interactive", &get_flag<&Instance::interactive>, &put_flag<&Instance::interactive>},
      {"Ready", &get_flag<&Instance::ready>, nullptr},
      {"Calculation", &CalculationProperty::get, &CalculationProperty::put},
      {"WindowState", &WindowStateProperty::get, &WindowStateProperty::put},
      // No formula is evaluated: recalculation is accepted and changes nothing.
      {"Calculate",
       [](Application&, const Call&) -> Reply {
         return nothing();
       },
       nullptr},
  };
  return table;
}

// The most recent Instance made by create_application, guarded by a mutex for calls from several
// threads.
struct Created {
  std::mutex mutex;
  // A weak_ptr, so remembering an Instance does not keep it alive once its objects are gone.
  std::weak_ptr<Instance> last;
};

// A function-local static, created on first use so that its initialisation is thread-safe.
Created& created() {
  static Created state;
  return state;
}

}  // namespace

// A plain Range with the cells span, for callers outside this file.
ExcelObject* new_range(std::shared_ptr<Instance> instance, std::shared_ptr<Workbook> workbook,
                       std::shared_ptr<Sheet> sheet, std::vector<RangeBounds> areas) {
  return new Range(std::move(instance), std::move(workbook), std::move(sheet), std::move(areas));
}

// dynamic_cast yields nullptr for any other IDispatch, so non-Range objects give std::nullopt.
std::optional<RangeTarget> range_target(IDispatch* object) {
  const auto* range = dynamic_cast<const Range*>(object);
  if (range == nullptr) return std::nullopt;
  return range->target();
}

// The first workbook whose name matches ignoring case, or nullptr.
std::shared_ptr<Workbook> Instance::find_workbook(std::string_view name) const {
  for (const auto& book : workbooks) {
    if (equal_ignoring_case(book->name, name)) return book;
  }
  return nullptr;
}

// Arms the next count calls to be refused with code. A count of 0 or less arms nothing.
void Instance::reject_next_calls(HRESULT code, int count) {
  rejection_code_ = code;
  rejections_left_ = count;
}

std::optional<HRESULT> Instance::take_rejection() {
  // Counts down one per call. After reject_next_calls(code, 2) the next two calls return code and
  // the third returns std::nullopt.
  if (rejections_left_ <= 0) return std::nullopt;
  --rejections_left_;
  return rejection_code_;
}

// Marks the Instance as gone and removes its running-object registration if it has one.
void Instance::vanish() {
  vanished_ = true;
  if (running_registration != 0) {
    // std::exchange zeroes the stored registration first, so a second vanish does not revoke
    // again.
    RevokeActiveObject(std::exchange(running_registration, 0), nullptr);
  }
}

// Each call makes a fresh Instance with its own workbooks, recorded as the last one created.
IDispatch* create_application() {
  auto instance = std::make_shared<Instance>();
  {
    // The lock is released before constructing the Application, which needs no shared state.
    std::lock_guard lock(created().mutex);
    created().last = instance;
  }
  return new Application(std::move(instance));
}

// Objects of this process answer their Instance. A foreign IDispatch gives nullptr.
std::shared_ptr<Instance> instance_of(IDispatch* object) {
  const auto* ours = dynamic_cast<const ExcelObject*>(object);
  return ours == nullptr ? nullptr : ours->instance();
}

// lock() returns nullptr once that Instance has been destroyed.
std::shared_ptr<Instance> last_created_instance() {
  std::lock_guard lock(created().mutex);
  return created().last.lock();
}

// Starts an Instance and, when possible, registers its Application in the running object table
// under the Excel.Application CLSID, so clients that look for a running Excel find it.
std::shared_ptr<Instance> start_desktop_excel() {
  IDispatch* application = create_application();
  auto instance = instance_of(application);
  CLSID clsid{};
  DWORD registration = 0;
  // If either step fails, the Instance still starts and running_registration stays 0. vanish then
  // has nothing to revoke.
  if (SUCCEEDED(CLSIDFromProgID(OLESTR("Excel.Application"), &clsid)) &&
      SUCCEEDED(RegisterActiveObject(application, clsid, ACTIVEOBJECT_STRONG, &registration))) {
    instance->running_registration = registration;
  }
  // Drops this function's own reference. A strong registration keeps its own, and the Instance is
  // held by the returned shared_ptr.
  application->Release();
  return instance;
}

// A clock for waits that never really sleeps. Time moves only when the wait calls sleep.
excel_windows::WaitClock ManualClock::wait_clock() {
  // Time starts at the steady_clock epoch. Only differences from it matter.
  const auto start = std::chrono::steady_clock::time_point{};
  // Both functions capture this, so the returned clock must not outlive the ManualClock.
  return {[this, start] { return start + elapsed_; },
          [this](std::chrono::milliseconds pause) {
            // Each pause is recorded and advances elapsed_. on_sleep, when set, sees the new
            // total, so after pauses of 100 ms and 200 ms it is called with 100 ms and then 300
            // ms.
            sleeps.push_back(pause);
            elapsed_ += pause;
            if (on_sleep) on_sleep(elapsed_);
          }};
}

}  // namespace kelvo::excel_standin
