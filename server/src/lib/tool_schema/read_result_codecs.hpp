/*
 * Describes how read results map to JSON for output. The formula, value, formatted-value and style
 * cell records each get their own record codec. Three templates wrap any cell type into ranges,
 * sheets and the sheet list. A hand-written writer then puts each sheet list under its slice key,
 * and the response lists these slice objects in request order.
 */
#pragma once

#include <string>

#include "lib/json/codec.hpp"
#include "lib/tool_schema/cell_value_codec.hpp"
#include "lib/tool_schema/read_request_codecs.hpp"
#include "lib/tool_schema/read_results.hpp"

// JSON descriptors of the read results. The response is only written, as compact text with
// append_text; a sheet summary is written into a JSON value.
namespace kelvo::json {

// The counts are unsigned 32-bit and default to 0, so a sheet with nothing reported shows 0
// formulae and 0 conditional formats.
template <>
struct Codec<SheetSummary> : RecordCodec<SheetSummary> {
  using R = SheetSummary;
  static constexpr RecordInfo info{.name = "SheetSummary"};
  static constexpr std::tuple fields{field("name", &R::name), field("cell_range", &R::cell_range),
                                     field("num_formulae", &R::num_formulae),
                                     field("num_conditional_formats", &R::num_conditional_formats)};
};

template <>
struct Codec<ReadSheetFormulaCell> : RecordCodec<ReadSheetFormulaCell> {
  using R = ReadSheetFormulaCell;
  static constexpr RecordInfo info{.name = "ReadSheetFormulaCell"};
  static constexpr std::tuple fields{field("address", &R::address), field("formula", &R::formula)};
};

template <>
struct Codec<ReadSheetValueCell> : RecordCodec<ReadSheetValueCell> {
  using R = ReadSheetValueCell;
  static constexpr RecordInfo info{.name = "ReadSheetValueCell"};
  static constexpr std::tuple fields{field("address", &R::address), field("value", &R::value)};
};

template <>
struct Codec<ReadSheetFormattedValueCell> : RecordCodec<ReadSheetFormattedValueCell> {
  using R = ReadSheetFormattedValueCell;
  static constexpr RecordInfo info{.name = "ReadSheetFormattedValueCell"};
  static constexpr std::tuple fields{field("address", &R::address), field("formatted_value", &R::formatted_value)};
};

template <>
struct Codec<ReadSheetStyleFont> : RecordCodec<ReadSheetStyleFont> {
  using R = ReadSheetStyleFont;
  static constexpr RecordInfo info{.name = "ReadSheetStyleFont"};
  static constexpr std::tuple fields{field("name", &R::name),         field("size", &R::size),
                                     field("bold", &R::bold),         field("italic", &R::italic),
                                     field("underline", &R::underline), field("strikethrough", &R::strikethrough),
                                     field("color", &R::color)};
};

template <>
struct Codec<ReadSheetStyleFill> : RecordCodec<ReadSheetStyleFill> {
  using R = ReadSheetStyleFill;
  static constexpr RecordInfo info{.name = "ReadSheetStyleFill"};
  static constexpr std::tuple fields{field("color", &R::color), field("pattern", &R::pattern)};
};

// font and fill are plain members, not optional, so every style cell holds both nested records
// even when all their members are absent.
template <>
struct Codec<ReadSheetStyleCell> : RecordCodec<ReadSheetStyleCell> {
  using R = ReadSheetStyleCell;
  static constexpr RecordInfo info{.name = "ReadSheetStyleCell"};
  static constexpr std::tuple fields{field("address", &R::address),
                                     field("number_format", &R::number_format),
                                     field("horizontal_alignment", &R::horizontal_alignment),
                                     field("vertical_alignment", &R::vertical_alignment),
                                     field("wrap_text", &R::wrap_text),
                                     field("font", &R::font),
                                     field("fill", &R::fill)};
};

// One partial specialisation serves every cell type. All its instantiations share the record name
// ReadSheetRangeResult, as the two templates below share theirs.
template <typename Cell>
struct Codec<ReadSheetRangeResult<Cell>> : RecordCodec<ReadSheetRangeResult<Cell>> {
  using R = ReadSheetRangeResult<Cell>;
  static constexpr RecordInfo info{.name = "ReadSheetRangeResult"};
  static constexpr std::tuple fields{field("range", &R::range), field("cells", &R::cells)};
};

template <typename Cell>
struct Codec<ReadSheetSheetResult<Cell>> : RecordCodec<ReadSheetSheetResult<Cell>> {
  using R = ReadSheetSheetResult<Cell>;
  static constexpr RecordInfo info{.name = "ReadSheetSheetResult"};
  static constexpr std::tuple fields{field("sheet_name", &R::sheet_name), field("ranges", &R::ranges)};
};

template <typename Cell>
struct Codec<ReadSheetSheetsResult<Cell>> : RecordCodec<ReadSheetSheetsResult<Cell>> {
  static constexpr RecordInfo info{.name = "ReadSheetSheetsResult"};
  static constexpr std::tuple fields{field("sheets", &ReadSheetSheetsResult<Cell>::sheets)};
};

// A one-member object whose key names the slice kind, as in the request.
template <>
struct Codec<ReadSheetSliceResult> {
  // The object is written by hand because its key depends on the alternative. slice_kind_keys
  // shares the variant's index order, so a result at index 2 starts with {"get_values": and is
  // followed by its sheet list. Only a writer is defined, so this type can be written but not
  // read.
  static void append_text(std::string& out, const ReadSheetSliceResult& slice) {
    out += "{\"";
    out += slice_kind_keys[slice.index()];
    out += "\":";
    // std::visit hands the held ReadSheetSheetsResult<Cell> to json::append_text, which reaches
    // the matching template codec above.
    std::visit([&](const auto& sheets) { json::append_text(out, sheets); }, slice);
    out += '}';
  }
};

// Each slice goes through the hand-written writer above, so a response reads
// {"slices":[{"get_formulas":...},...]}.
template <>
struct Codec<ReadSheetResponse> : RecordCodec<ReadSheetResponse> {
  static constexpr RecordInfo info{.name = "ReadSheetResponse"};
  static constexpr std::tuple fields{field("slices", &ReadSheetResponse::slices)};
};

}  // namespace kelvo::json
