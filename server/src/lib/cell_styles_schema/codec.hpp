/*
 * Specialises Codec for each cell-style type so that a CellStylePatch and everything inside it can
 * be read from and written to JSON. Enumerations map to strings through StringEnumCodec. Variants
 * go through ExternallyTaggedCodec, whose tags name the alternatives in the variant's own order.
 * Structs go through RecordCodec with a list of fields. Each nested type has its own
 * specialisation, so decoding a CellStylePatch descends through FontPatch, FillSpec, BorderPatch
 * and AlignmentPatch down to ColorSpec and the enumerations. Every name or tag list must stay in
 * step with the order of its C++ type.
 */
#pragma once

#include "lib/cell_styles_schema/cell_style_patch.hpp"
#include "lib/json/codec.hpp"

// JSON descriptors of the cell-style types. The patch records and BorderSideSpec may stop
// their array form before any optional member; the payloads of Theme, Solid and Pattern
// skip keys they do not know.
namespace kelvo::json {

template <>
struct Codec<BorderStyle> : StringEnumCodec<BorderStyle> {
  static constexpr std::string_view name = "BorderStyle";
  // Each name sits at the position of its BorderStyle enumerator, from None through SlantDashDot,
  // so reordering either list changes which style a JSON name means; the 14 names here match the
  // 14 enumerators.
  static constexpr std::array<std::string_view, 14> names{
      "none",         "thin",    "medium",        "dashed",     "dotted",           "thick",       "double", "hair",
      "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
};

template <>
struct Codec<HorizontalAlignment> : StringEnumCodec<HorizontalAlignment> {
  static constexpr std::string_view name = "HorizontalAlignment";
  // The order matches HorizontalAlignment, so "general" comes last because General is the last
  // enumerator.
  static constexpr std::array<std::string_view, 8> names{"left",    "center",           "right",       "fill",
                                                         "justify", "centerContinuous", "distributed", "general"};
};

template <>
struct Codec<VerticalAlignment> : StringEnumCodec<VerticalAlignment> {
  static constexpr std::string_view name = "VerticalAlignment";
  static constexpr std::array<std::string_view, 5> names{"top", "center", "bottom", "justify", "distributed"};
  // "middle" is read as Center, in addition to "center".
  static constexpr std::array aliases{Alias<VerticalAlignment>{"middle", VerticalAlignment::Center}};
  // Holds all six spellings, with the alias placed right after the name whose value it shares.
  static constexpr std::array<std::string_view, 6> listed{"top",    "center",  "middle",
                                                          "bottom", "justify", "distributed"};
};

template <>
struct Codec<RangeUnderlineStyle> : StringEnumCodec<RangeUnderlineStyle> {
  static constexpr std::string_view name = "RangeUnderlineStyle";
  static constexpr std::array<std::string_view, 5> names{"none", "single", "double", "singleAccountant",
                                                         "doubleAccountant"};
};

template <>
struct Codec<PatternFillType> : StringEnumCodec<PatternFillType> {
  static constexpr std::string_view name = "PatternFillType";
  // The index order follows PatternFillType, so "gray50" at position 0 is also the pattern that
  // FillSpec::Pattern starts with.
  static constexpr std::array<std::string_view, 19> names{
      "gray50",     "gray75",     "gray25",          "horizontal",     "vertical",           "down",    "up",
      "checker",    "semiGray75", "lightHorizontal", "lightVertical",  "lightDown",          "lightUp", "grid",
      "crissCross", "gray16",     "gray8",           "linearGradient", "rectangularGradient"};
};

// Every instance shares the base name "Patch"; the schema generator numbers them apart.
template <typename T>
struct Codec<Patch<T>> : ExternallyTaggedCodec<Patch<T>> {
  static constexpr std::string_view name = "Patch";
  static constexpr auto variant = &Patch<T>::value;
  // Tag 0, Clear, is the monostate, and tag 1, Set, carries the T value, matching the order of
  // Patch's variant.
  static constexpr std::array<std::string_view, 2> tags{"Clear", "Set"};
};

template <>
struct Codec<RgbArray> : RecordCodec<RgbArray> {
  static constexpr RecordInfo info{.name = "RgbArray"};
  // Holds the colour's three channels, red then green then blue, each from 0 to 255.
  static constexpr std::tuple fields{field("items", &RgbArray::items)};
};

template <>
struct Codec<ColorSpec::Theme> : RecordCodec<ColorSpec::Theme> {
  using R = ColorSpec::Theme;
  static constexpr RecordInfo info{.name = "Theme", .variant_of = "ColorSpec", .denies_unknown_fields = false};
  // The theme index is a byte, from 0 to 255, and tint is an optional double.
  static constexpr std::tuple fields{field("theme", &R::theme), field("tint", &R::tint)};
};

// "Argb" is a second spelling of "Rgb": read, listed in messages, never written or offered.
template <>
struct Codec<ColorSpec> : ExternallyTaggedCodec<ColorSpec> {
  static constexpr std::string_view name = "ColorSpec";
  static constexpr auto variant = &ColorSpec::value;
  // The tags follow the variant's order: RgbArray, Theme, the uint32_t index, then the monostate
  // for Auto.
  static constexpr std::array<std::string_view, 4> tags{"Rgb", "Theme", "Indexed", "Auto"};
  // Both "Argb" and "Rgb" lead to alternative 0, RgbArray, while each of the other three tags
  // leads to its own index.
  static constexpr std::array<VariantName, 5> accepted{
      {{"Argb", 0}, {"Rgb", 0}, {"Theme", 1}, {"Indexed", 2}, {"Auto", 3}}};
};

template <>
struct Codec<FillSpec::Solid> : RecordCodec<FillSpec::Solid> {
  static constexpr RecordInfo info{.name = "Solid", .variant_of = "FillSpec", .denies_unknown_fields = false};
  static constexpr std::tuple fields{field("foreground", &FillSpec::Solid::foreground)};
};

template <>
struct Codec<FillSpec::Pattern> : RecordCodec<FillSpec::Pattern> {
  using R = FillSpec::Pattern;
  static constexpr RecordInfo info{.name = "Pattern", .variant_of = "FillSpec", .denies_unknown_fields = false};
  static constexpr std::tuple fields{field("pattern", &R::pattern), field("foreground", &R::foreground),
                                     field("background", &R::background)};
};

template <>
struct Codec<FillSpec> : ExternallyTaggedCodec<FillSpec> {
  static constexpr std::string_view name = "FillSpec";
  static constexpr auto variant = &FillSpec::value;
  // Unlike in ColorSpec, the monostate comes first here, so tag 0, "None", is the empty
  // alternative.
  static constexpr std::array<std::string_view, 3> tags{"None", "Solid", "Pattern"};
};

template <>
struct Codec<FontPatch> : RecordCodec<FontPatch> {
  using R = FontPatch;
  static constexpr RecordInfo info{.name = "FontPatch"};
  // All seven attributes use defaulted_field, matching the seven optional members of FontPatch.
  static constexpr std::tuple fields{
      defaulted_field("name", &R::name),           defaulted_field("size", &R::size),
      defaulted_field("bold", &R::bold),           defaulted_field("italic", &R::italic),
      defaulted_field("underline", &R::underline), defaulted_field("strikethrough", &R::strikethrough),
      defaulted_field("color", &R::color)};
};

template <>
struct Codec<BorderSideSpec> : RecordCodec<BorderSideSpec> {
  using R = BorderSideSpec;
  static constexpr RecordInfo info{.name = "BorderSideSpec"};
  // style uses field and color uses defaulted_field, in line with BorderSideSpec allowing only its
  // colour to be left out.
  static constexpr std::tuple fields{field("style", &R::style), defaulted_field("color", &R::color)};
};

template <>
struct Codec<BorderPatch> : RecordCodec<BorderPatch> {
  using R = BorderPatch;
  static constexpr RecordInfo info{.name = "BorderPatch"};
  // There are four sides, and each is an optional Patch of a whole BorderSideSpec, so any side set
  // here is given in full.
  static constexpr std::tuple fields{defaulted_field("left", &R::left), defaulted_field("right", &R::right),
                                     defaulted_field("top", &R::top), defaulted_field("bottom", &R::bottom)};
};

template <>
struct Codec<AlignmentPatch> : RecordCodec<AlignmentPatch> {
  using R = AlignmentPatch;
  static constexpr RecordInfo info{.name = "AlignmentPatch"};
  // text_rotation and reading_order carry Excel's numbers as plain integers rather than
  // enumerations.
  static constexpr std::tuple fields{
      defaulted_field("horizontal", &R::horizontal),       defaulted_field("vertical", &R::vertical),
      defaulted_field("wrap_text", &R::wrap_text),         defaulted_field("indent", &R::indent),
      defaulted_field("shrink_to_fit", &R::shrink_to_fit), defaulted_field("text_rotation", &R::text_rotation),
      defaulted_field("reading_order", &R::reading_order)};
};

template <>
struct Codec<CellStylePatch> : RecordCodec<CellStylePatch> {
  using R = CellStylePatch;
  static constexpr RecordInfo info{.name = "CellStylePatch"};
  // Has five keys, each an optional Patch of one of the pieces above, and every nested record
  // decodes through its own Codec.
  static constexpr std::tuple fields{defaulted_field("format_string", &R::format_string),
                                     defaulted_field("font", &R::font), defaulted_field("fill", &R::fill),
                                     defaulted_field("border", &R::border),
                                     defaulted_field("alignment", &R::alignment)};
};

}  // namespace kelvo::json
