// Cell styles of the COM backend: one CellStylePatch written to one range as puts on the
// range, its Font, its Interior and its Borders, with the tables that turn the style
// enumerations into Excel's numbers.

#include <array>
#include <bit>
#include <optional>

#include "lib/excel_windows/hex_color.hpp"
#include "lib/excel_windows/windows_excel_backend.hpp"

namespace kelvo::excel_windows {

namespace {

// Used by three properties: Interior.Pattern for an empty fill, Font.Underline when a font is
// cleared, and a border's LineStyle when a side is cleared.
constexpr std::int32_t kNone = -4142;  // no pattern, no underline, no line
constexpr std::int32_t kSolid = 1;
// Written to ColorIndex or PatternColorIndex when a ColorSpec holds no colour at all (the
// std::monostate case), rather than writing any RGB value.
constexpr std::int32_t kColorIndexAutomatic = -4105;

// Indexed by PatternFillType; gradients have no pattern number and become solid.
constexpr std::array<std::int32_t, 19> kPatternNumbers{
    -4125, -4126, -4124, -4128, -4166, -4121, -4162, 9, 10, 11,
    12,    13,    14,    15,    16,    17,    18,    1, 1,
};
// Indexed by RangeUnderlineStyle.
constexpr std::array<std::int32_t, 5> kUnderlineNumbers{-4142, 2, -4119, 4, 5};
// Indexed by HorizontalAlignment.
constexpr std::array<std::int32_t, 8> kHorizontalNumbers{-4131, -4108, -4152, 5,
                                                         -4130, 7,     -4117, 1};
// Indexed by VerticalAlignment.
constexpr std::array<std::int32_t, 5> kVerticalNumbers{-4160, -4108, -4107, -4130, -4117};

// A border line; styles drawn without a weight leave the border's weight alone.
struct BorderLine {
  std::int32_t line_style;
  std::optional<std::int32_t> weight;
};
// Indexed by BorderStyle.
constexpr std::array<BorderLine, 14> kBorderLines{{
    {-4142, std::nullopt},  // none
    {1, 2},                 // thin
    {1, -4138},             // medium
    {-4115, 2},             // dashed
    {-4118, 2},             // dotted
    {1, 4},                 // thick
    {-4119, std::nullopt},  // double
    {1, 2},                 // hair draws as thin
    {-4115, -4138},         // mediumDashed
    {4, 2},                 // dashDot
    {4, -4138},             // mediumDashDot
    {5, 2},                 // dashDotDot
    {5, -4138},             // mediumDashDotDot
    {13, -4138},            // slantDashDot
}};

// The outer edges in the order they are written, with Excel's index in Borders.
struct BorderSide {
  // Pointer to the BorderPatch member for this edge. It is read as patch.*side, so one loop serves
  // all four edges.
  std::optional<Patch<BorderSideSpec>> BorderPatch::*side;
  // Index passed to Borders.Item. The table pairs left, top, bottom and right with 7, 8, 9 and 10.
  std::int32_t index;
};
// The array order fixes the write order in write_borders. A failure on an earlier edge leaves the
// later edges unwritten.
constexpr std::array<BorderSide, 4> kBorderSides{{
    {&BorderPatch::left, 7},
    {&BorderPatch::top, 8},
    {&BorderPatch::bottom, 9},
    {&BorderPatch::right, 10},
}};

// The properties one colour is written to: an RGB number goes to `rgb`, the other kinds to
// their own property.
struct ColorProperties {
  // Each field names a COM property. write_color picks among them by the kind of colour, so one
  // call writes either rgb, or index, or theme and optionally tint.
  std::string_view rgb;
  std::string_view theme;
  std::string_view tint;
  std::string_view index;
};
constexpr ColorProperties kColor{"Color", "ThemeColor", "TintAndShade", "ColorIndex"};
// The colour of a pattern's lines keeps to its own properties, so it never replaces the
// interior colour written before it.
constexpr ColorProperties kPatternColor{"PatternColor", "PatternThemeColor",
                                        "PatternTintAndShade", "PatternColorIndex"};

// The enumerator's underlying value is used directly as the index, so each table must list its
// numbers in the enumeration's declaration order. For example, a RangeUnderlineStyle with value 1
// reads kUnderlineNumbers[1] and writes 2.
template <typename Enum, std::size_t N>
VARIANT table_number(const std::array<std::int32_t, N>& table, Enum value) {
  return variant_i4(table[static_cast<std::size_t>(value)]);
}

// An unsigned number goes to Excel with the same 32 bits.
VARIANT variant_u32(std::uint32_t value) { return variant_i4(std::bit_cast<std::int32_t>(value)); }

// Absent: nothing. Set: `property` gets `encode(value)`. Clear: it gets `encode(*cleared)`,
// or nothing when the attribute has no value to go back to.
template <typename T, typename Encode>
ComResult<void> write_patch(IDispatch* object, std::string_view property,
                            const std::optional<Patch<T>>& patch, Encode encode,
                            std::optional<T> cleared) {
  // A missing optional means the caller left this property alone. No put is made and success is
  // returned.
  if (!patch) return {};
  // A Patch whose variant holds a T is a set. Any other alternative is treated as a clear.
  if (const T* value = std::get_if<T>(&patch->value)) {
    return put_property(object, property, encode(*value));
  }
  // Name and Size pass an empty cleared value, so clearing them writes nothing.
  if (!cleared) return {};
  return put_property(object, property, encode(*cleared));
}

ComResult<void> write_bool_patch(IDispatch* object, std::string_view property,
                                 const std::optional<Patch<bool>>& patch) {
  // Clearing a flag writes false.
  return write_patch(object, property, patch, variant_bool, std::optional(false));
}

ComResult<void> write_integer_patch(IDispatch* object, std::string_view property,
                                    const std::optional<Patch<std::uint32_t>>& patch) {
  // Clearing writes 0. A set value goes through variant_u32, so 4294967295, for example, is
  // bit_cast and arrives as -1.
  return write_patch(object, property, patch, variant_u32, std::optional(0u));
}

ComResult<void> write_integer_patch(IDispatch* object, std::string_view property,
                                    const std::optional<Patch<std::int32_t>>& patch) {
  // The signed form also clears to 0, and a set value goes to variant_i4 unchanged.
  return write_patch(object, property, patch, variant_i4, std::optional(0));
}

ComResult<void> write_color(IDispatch* object, const ColorProperties& properties,
                            const ColorSpec& color) {
  // Visitor over ColorSpec's alternatives. Each alternative writes a different property from the
  // same ColorProperties set.
  struct Writer {
    IDispatch* object;
    const ColorProperties& properties;
    ComResult<void> operator()(const RgbArray& rgb) const {
      // The three channels are combined by excel_color_number into the single number written to
      // the rgb property.
      const auto& [red, green, blue] = rgb.items;
      return put_property(object, properties.rgb,
                          variant_i4(excel_color_number(red, green, blue)));
    }
    ComResult<void> operator()(const ColorSpec::Theme& theme) const {
      // The theme is written before the tint. A failure here returns before the tint is tried.
      if (auto put = put_property(object, properties.theme, variant_i4(theme.theme)); !put) {
        return put;
      }
      // A theme without a tint leaves TintAndShade as it was.
      if (!theme.tint) return {};
      return put_property(object, properties.tint, variant_r8(*theme.tint));
    }
    ComResult<void> operator()(std::uint32_t index) const {
      return put_property(object, properties.index, variant_u32(index));
    }
    ComResult<void> operator()(std::monostate) const {
      return put_property(object, properties.index, variant_i4(kColorIndexAutomatic));
    }
  };
  return std::visit(Writer{object, properties}, color.value);
}

// Runs the steps in order and stops at the first failure.
template <typename... Steps>
ComResult<void> in_order(Steps&&... steps) {
  // Default-constructed as success, so the result is success when every step succeeds or when no
  // step is given.
  ComResult<void> result;
  ((result = steps()) && ...);
  return result;
}

ComResult<void> write_number_format(IDispatch* range,
                                    const std::optional<Patch<std::string>>& format) {
  // Clearing writes the text General. A set format is written as given.
  return write_patch(range, "NumberFormat", format,
                     [](const std::string& text) { return variant_text(text); },
                     std::optional<std::string>("General"));
}

ComResult<void> write_font_patch(IDispatch* font, const FontPatch& patch) {
  // Properties are written one at a time in this order. A failure leaves the earlier ones already
  // applied to the font.
  return in_order(
      [&] { return write_bool_patch(font, "Bold", patch.bold); },
      [&] { return write_bool_patch(font, "Italic", patch.italic); },
      [&] { return write_bool_patch(font, "Strikethrough", patch.strikethrough); },
      [&] {
        return write_patch(font, "Name", patch.name,
                           [](const std::string& name) { return variant_text(name); },
                           std::optional<std::string>());
      },
      [&] { return write_patch(font, "Size", patch.size, variant_r8, std::optional<double>()); },
      [&] {
        // Clearing maps RangeUnderlineStyle::None through kUnderlineNumbers rather than writing
        // kNone directly.
        return write_patch(
            font, "Underline", patch.underline,
            [](RangeUnderlineStyle style) { return table_number(kUnderlineNumbers, style); },
            std::optional(RangeUnderlineStyle::None));
      },
      [&]() -> ComResult<void> {
        // Font colour is written by hand instead of through write_patch. A clear writes 0 to
        // Color, while a set may target the theme or index properties instead.
        if (!patch.color) return {};
        if (const auto* color = std::get_if<ColorSpec>(&patch.color->value)) {
          return write_color(font, kColor, *color);
        }
        return put_property(font, "Color", variant_i4(0));
      });
}

ComResult<void> write_font(IDispatch* range, const std::optional<Patch<FontPatch>>& font) {
  // The Font object is fetched before the patch is checked. A failed lookup therefore fails the
  // call even when there is no font to write.
  auto object = get_dispatch_property(range, "Font");
  if (!object) return std::unexpected(std::move(object.error()));
  if (!font) return {};
  if (const auto* patch = std::get_if<FontPatch>(&font->value)) {
    return write_font_patch(object->get(), *patch);
  }
  // Clearing resets only bold, italic, underline and strikethrough. Name, size and colour keep
  // their values.
  IDispatch* f = object->get();
  return in_order([&] { return put_property(f, "Bold", variant_bool(false)); },
                  [&] { return put_property(f, "Italic", variant_bool(false)); },
                  [&] { return put_property(f, "Underline", variant_i4(kNone)); },
                  [&] { return put_property(f, "Strikethrough", variant_bool(false)); });
}

ComResult<void> write_fill_spec(IDispatch* interior, const FillSpec& fill) {
  struct Writer {
    IDispatch* interior;
    ComResult<void> operator()(std::monostate) const {
      // An empty fill removes the pattern and writes no colour.
      return put_property(interior, "Pattern", variant_i4(kNone));
    }
    ComResult<void> operator()(const FillSpec::Solid& solid) const {
      // The pattern is set to solid first, then the foreground goes to the ordinary colour
      // properties. If the pattern put fails, the colour is skipped.
      if (auto put = put_property(interior, "Pattern", variant_i4(kSolid)); !put) return put;
      return write_color(interior, kColor, solid.foreground);
    }
    ComResult<void> operator()(const FillSpec::Pattern& pattern) const {
      return in_order(
          [&] {
            // For the gradient entries this writes the solid number, and the colours below are
            // still applied.
            return put_property(interior, "Pattern",
                                table_number(kPatternNumbers, pattern.pattern));
          },
          [&]() -> ComResult<void> {
            // Either colour may be absent; that part of the interior then keeps its current
            // colour.
            if (!pattern.foreground) return {};
            return write_color(interior, kColor, *pattern.foreground);
          },
          [&]() -> ComResult<void> {
            if (!pattern.background) return {};
            return write_color(interior, kPatternColor, *pattern.background);
          });
    }
  };
  return std::visit(Writer{interior}, fill.value);
}

ComResult<void> write_fill(IDispatch* range, const std::optional<Patch<FillSpec>>& fill) {
  // As with Font, Interior is fetched before the patch is checked, so its failure counts even with
  // no fill given.
  auto interior = get_dispatch_property(range, "Interior");
  if (!interior) return std::unexpected(std::move(interior.error()));
  if (!fill) return {};
  if (const auto* set = std::get_if<FillSpec>(&fill->value)) {
    return write_fill_spec(interior->get(), *set);
  }
  // A clear is written as a default FillSpec through write_fill_spec, the same path a set fill
  // takes.
  return write_fill_spec(interior->get(), FillSpec{});
}

ComResult<void> write_alignment_patch(IDispatch* range, const AlignmentPatch& patch) {
  // The seven properties are written in this order and stop at the first failure. The three
  // integer settings, Orientation, IndentLevel and ReadingOrder, clear to 0.
  return in_order(
      [&] {
        // Clearing either alignment writes the Center entry of its table.
        return write_patch(
            range, "HorizontalAlignment", patch.horizontal,
            [](HorizontalAlignment value) { return table_number(kHorizontalNumbers, value); },
            std::optional(HorizontalAlignment::Center));
      },
      [&] {
        return write_patch(
            range, "VerticalAlignment", patch.vertical,
            [](VerticalAlignment value) { return table_number(kVerticalNumbers, value); },
            std::optional(VerticalAlignment::Center));
      },
      [&] { return write_bool_patch(range, "WrapText", patch.wrap_text); },
      [&] { return write_bool_patch(range, "ShrinkToFit", patch.shrink_to_fit); },
      [&] { return write_integer_patch(range, "Orientation", patch.text_rotation); },
      [&] { return write_integer_patch(range, "IndentLevel", patch.indent); },
      [&] { return write_integer_patch(range, "ReadingOrder", patch.reading_order); });
}

ComResult<void> write_alignment(IDispatch* range,
                                const std::optional<Patch<AlignmentPatch>>& alignment) {
  // Alignment properties live on the range itself, so no sub-object is fetched. An absent patch
  // makes no COM call.
  if (!alignment) return {};
  if (const auto* patch = std::get_if<AlignmentPatch>(&alignment->value)) {
    return write_alignment_patch(range, *patch);
  }
  // Clearing resets what every cell shows; the rarer settings keep their values.
  AlignmentPatch cleared;
  // emplace gives each of these three fields a default Patch. The other four fields stay absent
  // and are not written.
  cleared.horizontal.emplace();
  cleared.vertical.emplace();
  cleared.wrap_text.emplace();
  return write_alignment_patch(range, cleared);
}

ComResult<void> write_border_side(IDispatch* range, std::int32_t index,
                                  const std::optional<Patch<BorderSideSpec>>& side) {
  // An absent side returns before Borders is fetched, so untouched edges cost no COM calls.
  if (!side) return {};
  auto borders = get_dispatch_property(range, "Borders");
  if (!borders) return std::unexpected(std::move(borders.error()));
  // Borders and its Item are fetched anew for every side that is written.
  auto border = call_dispatch_method(borders->get(), "Item", {variant_i4(index)});
  if (!border) return std::unexpected(std::move(border.error()));
  const auto* set = std::get_if<BorderSideSpec>(&side->value);
  // A cleared side only sets LineStyle to kNone. Weight and colour are not written.
  if (set == nullptr) return put_property(border->get(), "LineStyle", variant_i4(kNone));
  // For example, mediumDashed writes LineStyle -4115 and then Weight -4138, while double writes
  // LineStyle -4119 and no weight.
  const BorderLine& line = kBorderLines[static_cast<std::size_t>(set->style)];
  return in_order(
      [&] { return put_property(border->get(), "LineStyle", variant_i4(line.line_style)); },
      [&]() -> ComResult<void> {
        if (!line.weight) return {};
        return put_property(border->get(), "Weight", variant_i4(*line.weight));
      },
      [&]() -> ComResult<void> {
        // A set side without a colour keeps the border's current colour.
        if (!set->color) return {};
        return write_color(border->get(), kColor, *set->color);
      });
}

ComResult<void> write_borders(IDispatch* range, const std::optional<Patch<BorderPatch>>& border) {
  if (!border) return {};
  // Clearing takes the line off each outer edge, exactly as a patch clearing all four would.
  BorderPatch patch;
  if (const auto* given = std::get_if<BorderPatch>(&border->value)) {
    // A given patch is copied into a local one, so the set and clear cases share the loop below.
    patch = *given;
  } else {
    for (const auto& side : kBorderSides) (patch.*side.side).emplace();
  }
  // Edges are written in kBorderSides order. The first failure is returned, leaving later edges
  // unwritten.
  for (const auto& side : kBorderSides) {
    if (auto written = write_border_side(range, side.index, patch.*side.side); !written) {
      return written;
    }
  }
  return {};
}

}  // namespace

Outcome<void> WindowsExcelBackend::set_cell_styles(SessionId session_id,
                                                   std::string_view workbook_name,
                                                   std::string_view sheet_name,
                                                   std::string_view range,
                                                   const CellStylePatch& style) {
  // The lambda is invoked at once, and its ComResult is handed to outcome_of.
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id, workbook_name, sheet_name);
    if (!target) return std::unexpected(std::move(target.error()));
    // The range text goes to the sheet's Range method as given. An address Excel rejects fails
    // here, before any style is written.
    auto cells = call_dispatch_method(target->sheet.get(), "Range", {variant_text(range)});
    if (!cells) return std::unexpected(std::move(cells.error()));
    IDispatch* r = cells->get();
    // Number format, font, fill, alignment and borders are written in this order. A failure stops
    // the run but leaves the earlier parts applied.
    return in_order([&] { return write_number_format(r, style.format_string); },
                    [&] { return write_font(r, style.font); },
                    [&] { return write_fill(r, style.fill); },
                    [&] { return write_alignment(r, style.alignment); },
                    [&] { return write_borders(r, style.border); });
  }());
}

}  // namespace kelvo::excel_windows
