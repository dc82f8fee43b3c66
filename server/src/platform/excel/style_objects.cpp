// The Font and Interior objects of the stand-in Excel and the reading of cell formats.

#include "platform/excel/style_objects.hpp"

#include <optional>

#include <fmt/format.h>

#include "lib/excel_windows/com_helpers.hpp"

namespace kelvo::excel_standin {

namespace {

VARIANT style_variant(const StyleValue& value) {
  return std::visit(
      [](const auto& v) -> VARIANT {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int32_t>) return excel_windows::variant_i4(v);
        if constexpr (std::is_same_v<T, double>) return excel_windows::variant_r8(v);
        if constexpr (std::is_same_v<T, bool>) return excel_windows::variant_bool(v);
        if constexpr (std::is_same_v<T, std::string>) return excel_windows::variant_text(v);
      },
      value);
}

// Collects the values of an area's cells; false as soon as two differ.
class CommonValue {
 public:
  bool add(StyleValue value) {
    if (!value_) {
      value_ = std::move(value);
      return true;
    }
    return *value_ == value;
  }
  const std::optional<StyleValue>& value() const { return value_; }

 private:
  std::optional<StyleValue> value_;
};

// Visits the stored cells of `area`: row by row through the map when the area has fewer rows
// than the sheet has stored cells, else one pass over the whole map.
template <typename Visit>
bool each_stored_cell(const Sheet& sheet, const RangeBounds& area, Visit visit) {
  const std::uint64_t rows = std::uint64_t{area.end_row} - area.start_row + 1;
  if (rows < sheet.cells.size()) {
    for (auto row = area.start_row; row <= area.end_row; ++row) {
      const auto end = sheet.cells.upper_bound({row, area.end_column});
      for (auto it = sheet.cells.lower_bound({row, area.start_column}); it != end; ++it) {
        if (!visit(it->second)) return false;
      }
    }
    return true;
  }
  for (const auto& [key, cell] : sheet.cells) {
    if (key.first < area.start_row || key.first > area.end_row ||
        key.second < area.start_column || key.second > area.end_column) {
      continue;
    }
    if (!visit(cell)) return false;
  }
  return true;
}

// Font and Interior: the same shape, each with its own member table.
template <typename Kind>
class FormatObject final : public ExcelClass<FormatObject<Kind>> {
 public:
  explicit FormatObject(StyledCells cells)
      : ExcelClass<FormatObject<Kind>>(cells.instance), cells(std::move(cells)) {}

  static std::span<const Member<FormatObject>> members();
  std::string describe() const override {
    return fmt::format("{}({}!{})", Kind::kName, cells.sheet->name, format_address(cells.areas));
  }

  StyledCells cells;
};

template <typename Object, StyleReader Read>
Reply read_member(Object& object, const Call& call) {
  if (auto ok = expect_args(call, 0, 0); !ok) return std::unexpected(ok.error());
  return read_common_style(*object.cells.sheet, object.cells.areas, Read);
}

struct FontKind {
  static constexpr std::string_view kName = "Font";
};
struct InteriorKind {
  static constexpr std::string_view kName = "Interior";
};
using Font = FormatObject<FontKind>;
using Interior = FormatObject<InteriorKind>;

// Excel answers colours and sizes as doubles.
StyleValue font_name(const Cell& c) { return c.style.font.name; }
StyleValue font_size(const Cell& c) { return c.style.font.size; }
StyleValue font_bold(const Cell& c) { return c.style.font.bold; }
StyleValue font_italic(const Cell& c) { return c.style.font.italic; }
StyleValue font_underline(const Cell& c) { return c.style.font.underline; }
StyleValue font_strikethrough(const Cell& c) { return c.style.font.strikethrough; }
StyleValue font_color(const Cell& c) { return static_cast<double>(c.style.font.color); }
StyleValue interior_color(const Cell& c) { return static_cast<double>(c.style.interior.color); }
StyleValue interior_pattern(const Cell& c) { return c.style.interior.pattern; }

}  // namespace

template <>
std::span<const Member<Font>> Font::members() {
  static const Member<Font> table[] = {
      {"Name", &read_member<Font, &font_name>, nullptr},
      {"Size", &read_member<Font, &font_size>, nullptr},
      {"Bold", &read_member<Font, &font_bold>, nullptr},
      {"Italic", &read_member<Font, &font_italic>, nullptr},
      {"Underline", &read_member<Font, &font_underline>, nullptr},
      {"Strikethrough", &read_member<Font, &font_strikethrough>, nullptr},
      {"Color", &read_member<Font, &font_color>, nullptr},
  };
  return table;
}

template <>
std::span<const Member<Interior>> Interior::members() {
  static const Member<Interior> table[] = {
      {"Color", &read_member<Interior, &interior_color>, nullptr},
      {"Pattern", &read_member<Interior, &interior_pattern>, nullptr},
  };
  return table;
}

Reply read_common_style(const Sheet& sheet, const std::vector<RangeBounds>& areas,
                        StyleReader read) {
  CommonValue common;
  bool same = true;
  for (const auto& area : areas) {
    std::uint64_t stored = 0;
    same = each_stored_cell(sheet, area, [&](const Cell& cell) {
      ++stored;
      return common.add(read(cell));
    });
    const std::uint64_t total = (std::uint64_t{area.end_row} - area.start_row + 1) *
                                (std::uint64_t{area.end_column} - area.start_column + 1);
    if (same && stored < total) same = common.add(read(Cell{}));
    if (!same) break;
  }
  if (!same) {
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    return null;
  }
  return style_variant(*common.value());
}

StyleValue number_format_of(const Cell& cell) { return cell.number_format; }
StyleValue horizontal_alignment_of(const Cell& cell) { return cell.style.horizontal_alignment; }
StyleValue vertical_alignment_of(const Cell& cell) { return cell.style.vertical_alignment; }
StyleValue wrap_text_of(const Cell& cell) { return cell.style.wrap_text; }

ExcelObject* new_font(StyledCells cells) { return new Font(std::move(cells)); }
ExcelObject* new_interior(StyledCells cells) { return new Interior(std::move(cells)); }

}  // namespace kelvo::excel_standin
