/*
 * Declares the JSON descriptors for the conditional-format types: a record codec per struct, a
 * string enumeration for the cell-value operator, an externally tagged format-type choice and an
 * internally tagged create, modify or delete action. Every record lists its field() entries before
 * any defaulted_field() entries. append_record_text writes members in tuple order, so reordering a
 * tuple changes the written text. Member names are emitted without escaping, so they must stay
 * plain identifiers.
 */
#pragma once

#include <array>
#include <string_view>
#include <tuple>

#include "lib/json/codec.hpp"
#include "lib/tool_schema/conditional_format_items.hpp"

// JSON descriptors of the conditional-format types: members in declaration order. Every
// optional member may be left off the end of an array form.
namespace kelvo::json {

// RecordInfo sets only the name, leaving writes_absent_as_null at its default. The text writer
// consults that flag for each absent non-required member to decide between writing null and
// skipping the member.
template <>
struct Codec<ConditionalFormatFillStyle> : RecordCodec<ConditionalFormatFillStyle> {
  using R = ConditionalFormatFillStyle;
  static constexpr RecordInfo info{.name = "ConditionalFormatFillStyle"};
  static constexpr std::tuple fields{defaulted_field("color", &R::color)};
};

template <>
struct Codec<ConditionalFormatFontStyle> : RecordCodec<ConditionalFormatFontStyle> {
  using R = ConditionalFormatFontStyle;
  static constexpr RecordInfo info{.name = "ConditionalFormatFontStyle"};
  // All five entries are defaulted, and the JSON names equal the member names. The text writer
  // emits them in tuple order, bold first and color last.
  static constexpr std::tuple fields{defaulted_field("bold", &R::bold), defaulted_field("italic", &R::italic),
                                     defaulted_field("strikethrough", &R::strikethrough),
                                     defaulted_field("underline", &R::underline),
                                     defaulted_field("color", &R::color)};
};

template <>
struct Codec<ConditionalFormatStyle> : RecordCodec<ConditionalFormatStyle> {
  using R = ConditionalFormatStyle;
  static constexpr RecordInfo info{.name = "ConditionalFormatStyle"};
  static constexpr std::tuple fields{defaulted_field("fill", &R::fill), defaulted_field("font", &R::font)};
};

template <>
struct Codec<ConditionalCellValueOperator> : StringEnumCodec<ConditionalCellValueOperator> {
  static constexpr std::string_view name = "ConditionalCellValueOperator";
  // The length 8 is spelled out, so a ninth name fails to compile until the size is raised.
  // append_text reaches this codec only through a static append_text on it, because its final
  // branch asserts that the type is a record.
  static constexpr std::array<std::string_view, 8> names{
      "Between",  "NotBetween", "EqualTo",           "NotEqualTo",
      "GreaterThan", "LessThan", "GreaterThanOrEqual", "LessThanOrEqual"};
};

template <>
struct Codec<ConditionalCellValueFormat> : RecordCodec<ConditionalCellValueFormat> {
  using R = ConditionalCellValueFormat;
  static constexpr RecordInfo info{.name = "ConditionalCellValueFormat"};
  // operator is a C++ keyword, so the member is operator_ while the JSON name stays "operator".
  // formula1 is a field() entry and formula2 a defaulted one.
  static constexpr std::tuple fields{field("operator", &R::operator_), field("formula1", &R::formula1),
                                     defaulted_field("formula2", &R::formula2),
                                     defaulted_field("format", &R::format)};
};

template <>
struct Codec<ConditionalCustomFormat> : RecordCodec<ConditionalCustomFormat> {
  using R = ConditionalCustomFormat;
  static constexpr RecordInfo info{.name = "ConditionalCustomFormat"};
  static constexpr std::tuple fields{field("formula", &R::formula), defaulted_field("format", &R::format)};
};

template <>
struct Codec<ConditionalColorScaleCriterion> : RecordCodec<ConditionalColorScaleCriterion> {
  using R = ConditionalColorScaleCriterion;
  static constexpr RecordInfo info{.name = "ConditionalColorScaleCriterion"};
  // Required color and criterion_type come before the defaulted formula, keeping the required
  // entries in front.
  static constexpr std::tuple fields{field("color", &R::color), field("criterion_type", &R::criterion_type),
                                     defaulted_field("formula", &R::formula)};
};

template <>
struct Codec<ConditionalColorScaleCriteria> : RecordCodec<ConditionalColorScaleCriteria> {
  using R = ConditionalColorScaleCriteria;
  static constexpr RecordInfo info{.name = "ConditionalColorScaleCriteria"};
  // All three points are defaulted_field entries, written in minimum, midpoint, maximum order.
  static constexpr std::tuple fields{defaulted_field("minimum", &R::minimum),
                                     defaulted_field("midpoint", &R::midpoint),
                                     defaulted_field("maximum", &R::maximum)};
};

template <>
struct Codec<ConditionalColorScaleFormat> : RecordCodec<ConditionalColorScaleFormat> {
  using R = ConditionalColorScaleFormat;
  static constexpr RecordInfo info{.name = "ConditionalColorScaleFormat"};
  static constexpr std::tuple fields{defaulted_field("criteria", &R::criteria)};
};

template <>
struct Codec<ConditionalDataBarPositiveFormat> : RecordCodec<ConditionalDataBarPositiveFormat> {
  using R = ConditionalDataBarPositiveFormat;
  static constexpr RecordInfo info{.name = "ConditionalDataBarPositiveFormat"};
  static constexpr std::tuple fields{defaulted_field("fill_color", &R::fill_color)};
};

template <>
struct Codec<ConditionalDataBarFormat> : RecordCodec<ConditionalDataBarFormat> {
  using R = ConditionalDataBarFormat;
  static constexpr RecordInfo info{.name = "ConditionalDataBarFormat"};
  static constexpr std::tuple fields{defaulted_field("positive_format", &R::positive_format),
                                     defaulted_field("show_value", &R::show_value)};
};

template <>
struct Codec<ConditionalIconSetFormat> : RecordCodec<ConditionalIconSetFormat> {
  using R = ConditionalIconSetFormat;
  static constexpr RecordInfo info{.name = "ConditionalIconSetFormat"};
  static constexpr std::tuple fields{defaulted_field("style", &R::style),
                                     defaulted_field("reverse_icon_order", &R::reverse_icon_order),
                                     defaulted_field("show_icon_only", &R::show_icon_only)};
};

template <>
struct Codec<ConditionalPresetFormat> : RecordCodec<ConditionalPresetFormat> {
  using R = ConditionalPresetFormat;
  static constexpr RecordInfo info{.name = "ConditionalPresetFormat"};
  static constexpr std::tuple fields{field("criterion", &R::criterion), defaulted_field("format", &R::format)};
};

template <>
struct Codec<ConditionalTextComparisonFormat> : RecordCodec<ConditionalTextComparisonFormat> {
  using R = ConditionalTextComparisonFormat;
  static constexpr RecordInfo info{.name = "ConditionalTextComparisonFormat"};
  // Uses the same operator_ spelling as the cell-value format; text is a field() entry and format
  // is defaulted.
  static constexpr std::tuple fields{field("operator", &R::operator_), field("text", &R::text),
                                     defaulted_field("format", &R::format)};
};

template <>
struct Codec<ConditionalTopBottomFormat> : RecordCodec<ConditionalTopBottomFormat> {
  using R = ConditionalTopBottomFormat;
  static constexpr RecordInfo info{.name = "ConditionalTopBottomFormat"};
  static constexpr std::tuple fields{field("rank", &R::rank), field("criterion_type", &R::criterion_type),
                                     defaulted_field("format", &R::format)};
};

template <>
struct Codec<ConditionalFormatType> : ExternallyTaggedCodec<ConditionalFormatType> {
  static constexpr std::string_view name = "ConditionalFormatType";
  static constexpr auto variant = &ConditionalFormatType::data;
  // As with the operator names, the array size is fixed at 8. The tag strings are separate from
  // each record's RecordInfo name: "Custom" is a tag here, while that record is named
  // ConditionalCustomFormat, and the "CellValue" tag is unrelated to the CellValue codec's name.
  static constexpr std::array<std::string_view, 8> tags{"CellValue", "Custom",  "ColorScale",     "DataBar",
                                                        "IconSet",   "Preset",  "TextComparison", "TopBottom"};
};

template <>
struct Codec<ConditionalFormatCreateItem> : RecordCodec<ConditionalFormatCreateItem> {
  using R = ConditionalFormatCreateItem;
  static constexpr RecordInfo info{.name = "ConditionalFormatCreateItem"};
  // ranges and format_type are field() entries when creating; priority and stop_if_true are
  // defaulted.
  static constexpr std::tuple fields{field("ranges", &R::ranges), field("format_type", &R::format_type),
                                     defaulted_field("priority", &R::priority),
                                     defaulted_field("stop_if_true", &R::stop_if_true)};
};

template <>
struct Codec<ConditionalFormatModifyItem> : RecordCodec<ConditionalFormatModifyItem> {
  using R = ConditionalFormatModifyItem;
  static constexpr RecordInfo info{.name = "ConditionalFormatModifyItem"};
  // Only position is a field() entry here. format_type and ranges, which are field() entries on
  // the create item, are defaulted on a modify item.
  static constexpr std::tuple fields{field("position", &R::position),
                                     defaulted_field("format_type", &R::format_type),
                                     defaulted_field("ranges", &R::ranges),
                                     defaulted_field("priority", &R::priority),
                                     defaulted_field("stop_if_true", &R::stop_if_true)};
};

template <>
struct Codec<ConditionalFormatAction::Create> : RecordCodec<ConditionalFormatAction::Create> {
  // The record is named just "Create", with variant_of set to ConditionalFormatAction, and the
  // Modify and Delete records below follow the same pattern. These three records spell out their
  // member pointers instead of using an R alias.
  static constexpr RecordInfo info{.name = "Create", .variant_of = "ConditionalFormatAction"};
  static constexpr std::tuple fields{field("items", &ConditionalFormatAction::Create::items)};
};

template <>
struct Codec<ConditionalFormatAction::Modify> : RecordCodec<ConditionalFormatAction::Modify> {
  static constexpr RecordInfo info{.name = "Modify", .variant_of = "ConditionalFormatAction"};
  static constexpr std::tuple fields{field("items", &ConditionalFormatAction::Modify::items)};
};

template <>
struct Codec<ConditionalFormatAction::Delete> : RecordCodec<ConditionalFormatAction::Delete> {
  static constexpr RecordInfo info{.name = "Delete", .variant_of = "ConditionalFormatAction"};
  // Delete has a single field() entry, positions, and nothing defaulted.
  static constexpr std::tuple fields{field("positions", &ConditionalFormatAction::Delete::positions)};
};

template <>
struct Codec<ConditionalFormatAction> : InternallyTaggedCodec<ConditionalFormatAction> {
  static constexpr std::string_view name = "ConditionalFormatAction";
  static constexpr auto variant = &ConditionalFormatAction::data;
  // The tags are lowercase, unlike the Create, Modify and Delete names in the records' RecordInfo.
  // The two spellings are kept separately, so changing one leaves the other as it is.
  static constexpr std::array<std::string_view, 3> tags{"create", "modify", "delete"};
};

}  // namespace kelvo::json
