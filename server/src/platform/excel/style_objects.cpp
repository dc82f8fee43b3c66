// The Font, Interior and Borders objects of the stand-in Excel, and the reading and writing of
// cell formats.

#include "platform/excel/style_objects.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "lib/cell_limit.hpp"
#include "lib/excel_windows/com_helpers.hpp"

namespace kelvo::excel_standin {

namespace {

// Turns a stored style value into the VARIANT sent back to Excel. The variant type follows
// whichever alternative the StyleValue holds: int32, double, bool or string.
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
  // The first value added is kept and counts as accepted. Each later value is only compared
  // against it, so a false answer means this value differs from the first, and value() still
  // reports that first value.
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
  // The row count is taken in 64 bits so that a full-height area cannot overflow. For example,
  // rows 4 to 6 give 3; if the sheet stores 10 cells, the per-row lookup below runs instead of the
  // full scan.
  const std::uint64_t rows = std::uint64_t{area.end_row} - area.start_row + 1;
  if (rows < sheet.cells.size()) {
    for (auto row = area.start_row; row <= area.end_row; ++row) {
      // With keys ordered by row and then column, lower_bound of (row, start_column) lands on the
      // area's first stored cell in this row. upper_bound of (row, end_column) stops just past its
      // last one, so other columns are never visited.
      const auto end = sheet.cells.upper_bound({row, area.end_column});
      for (auto it = sheet.cells.lower_bound({row, area.start_column}); it != end; ++it) {
        // As soon as a visit returns false, the whole walk stops and the false is passed up to the
        // caller.
        if (!visit(it->second)) return false;
      }
    }
    return true;
  }
  // The full scan tests every stored key with in_area, which costs one pass whatever the area's
  // height.
  for (const auto& [key, cell] : sheet.cells) {
    if (in_area(area, key) && !visit(cell)) return false;
  }
  return true;
}

// The format of a rule, if the rule still exists.
std::expected<Cell*, Fault> rule_look(Sheet& sheet, std::uint64_t id) {
  // The rule is found again by id on every access rather than held, so an object bound to a rule
  // that was deleted since gets a fault instead of stale data.
  const auto it = std::ranges::find(sheet.format_conditions, id, &FormatCondition::id);
  if (it == sheet.format_conditions.end()) {
    return std::unexpected(excel_fault("The conditional format has been deleted"));
  }
  return &it->look;
}

// ---- Fields: where a member's value lives in a cell, reached through a path of members. ----

template <auto... Path>
auto& field(Cell& cell) {
  // This is a binary fold over pointers to members. field<&Cell::style, &CellStyle::font,
  // &FontStyle::name>(cell) expands to ((cell.*style).*font).*name, a reference to the nested
  // member.
  return (cell .* ... .* Path);
}
template <auto... Path>
const auto& field(const Cell& cell) {
  return (cell .* ... .* Path);
}

template <auto... Path>
StyleValue read_field(const Cell& cell) {
  // The StyleValue is built from the member's own type, so every field read this way must have a
  // type that is one of StyleValue's alternatives.
  return StyleValue(field<Path...>(cell));
}
// Excel answers colour numbers as doubles.
template <auto... Path>
StyleValue read_color(const Cell& cell) {
  // Colours are stored as integers but read back as doubles, so a stored 255 is answered as 255.0.
  return static_cast<double>(field<Path...>(cell));
}

template <auto... Path>
void store_field(Cell& cell, const StyleValue& value) {
  auto& target = field<Path...>(cell);
  // std::get uses the target's exact type, so the accept function paired with a field must yield
  // that same alternative; otherwise std::get throws std::bad_variant_access.
  target = std::get<std::remove_reference_t<decltype(target)>>(value);
}

// ---- What a put accepts. ----

std::optional<StyleValue> accept_bool(const VARIANT& value) {
  // A value that bool_arg cannot convert gives nullopt, which write_style turns into a fault.
  auto flag = bool_arg(value);
  if (!flag) return std::nullopt;
  return *flag;
}

std::optional<StyleValue> accept_text(const VARIANT& value) {
  auto text = text_arg(value);
  if (!text) return std::nullopt;
  return *text;
}

// A number format with an unclosed quote or bracket is not one Excel can read.
std::optional<StyleValue> accept_number_format(const VARIANT& value) {
  // An empty text is rejected. A double quote toggles quoting, and brackets inside quotes are not
  // counted. "[Red]0.00" passes; "]0" fails at once when the count drops to -1; "0\"]" fails
  // because its quote is never closed.
  auto text = text_arg(value);
  if (!text || text->empty()) return std::nullopt;
  bool quoted = false;
  int brackets = 0;
  for (char c : *text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '[') ++brackets;
    if (c == ']' && --brackets < 0) return std::nullopt;
  }
  if (quoted || brackets != 0) return std::nullopt;
  return *text;
}

// Accepts an integer in Low..High or one equal to any of Also. accept_integer<1, 56, -4105> takes
// 3 and -4105 but rejects 0 and 57. With no Also, the fold is false and only the range counts.
template <std::int32_t Low, std::int32_t High, std::int32_t... Also>
std::optional<StyleValue> accept_integer(const VARIANT& value) {
  auto number = int_arg(value);
  if (!number) return std::nullopt;
  if ((*number >= Low && *number <= High) || ((*number == Also) || ...)) return *number;
  return std::nullopt;
}

template <std::int32_t... Allowed>
std::optional<StyleValue> accept_one_of(const VARIANT& value) {
  auto number = int_arg(value);
  // A number is rejected unless it equals one of Allowed. For example, accept_weight takes 2 but
  // not 3.
  if (!number || ((*number != Allowed) && ...)) return std::nullopt;
  return *number;
}

template <int Low, int High>
std::optional<StyleValue> accept_real(const VARIANT& value) {
  double number = 0;
  // A double is taken as given, and anything else only through int_arg, so an integer 1 becomes
  // 1.0.
  if (value.vt == VT_R8) {
    number = value.dblVal;
  } else if (auto integer = int_arg(value)) {
    number = *integer;
  } else {
    return std::nullopt;
  }
  // The negated test also rejects NaN, because every comparison with NaN is false.
  if (!(number >= Low && number <= High)) return std::nullopt;
  return number;
}

// This is the largest colour number: three bytes of 255. It is the upper bound for every Color
// member.
constexpr std::int32_t kWhite = 16'777'215;
constexpr auto accept_color = &accept_integer<0, kWhite>;
// Theme colours 1 to 12 are accepted, and tints are accepted as reals from -1 to 1.
constexpr auto accept_theme_color = &accept_integer<1, 12>;
constexpr auto accept_tint = &accept_real<-1, 1>;
// Palette entries 1 to 56, xlColorIndexAutomatic, and for an interior xlColorIndexNone.
constexpr auto accept_color_index = &accept_integer<1, 56, -4105>;
constexpr auto accept_interior_color_index = &accept_integer<1, 56, -4105, -4142>;
constexpr auto accept_pattern = &accept_integer<9, 18, -4142, 1, -4105, -4125, -4126, -4124,
                                                -4128, -4166, -4121, -4162>;
// xlContinuous, xlDash, xlDashDot, xlDashDotDot, xlDot, xlDouble, xlLineStyleNone,
// xlSlantDashDot; xlHairline, xlThin, xlMedium, xlThick.
constexpr auto accept_line_style = &accept_one_of<1, -4115, 4, 5, -4118, -4119, -4142, 13>;
constexpr auto accept_weight = &accept_one_of<1, 2, -4138, 4>;

template <auto... Path>
constexpr StyleMember plain(std::string_view name, StyleAccept accept) {
  // The same Path feeds read_field and store_field, so a member always reads back exactly the
  // field that it writes.
  return {name, &read_field<Path...>, accept, &store_field<Path...>};
}

template <auto... Path>
constexpr StyleMember color_number(std::string_view name) {
  // Every plain colour number shares accept_color and is read back as a double.
  return {name, &read_color<Path...>, accept_color, &store_field<Path...>};
}

// The theme, tint and palette-index members of one colour, named by `prefix` ("Pattern" for
// the colour of an interior's pattern).
template <auto... Forms>
constexpr std::array<StyleMember, 3> color_forms(std::string_view theme, std::string_view tint,
                                                 std::string_view index,
                                                 StyleAccept accept_index) {
  // The order is fixed as theme, tint, index. Each entry's position in kMembers becomes its
  // position in the object's member table.
  return {{
      plain<Forms..., &ColorForms::theme_color>(theme, accept_theme_color),
      plain<Forms..., &ColorForms::tint_and_shade>(tint, accept_tint),
      plain<Forms..., &ColorForms::color_index>(index, accept_index),
  }};
}

template <std::size_t N, std::size_t M>
constexpr std::array<StyleMember, N + M> concat(const std::array<StyleMember, N>& a,
                                                const std::array<StyleMember, M>& b) {
  // Value-initialises the result, then copies a into the first N slots and b after them. For N = 7
  // and M = 3, b's entries occupy indices 7 to 9.
  std::array<StyleMember, N + M> out{};
  std::ranges::copy(a, out.begin());
  std::ranges::copy(b, out.begin() + N);
  return out;
}

// ---- Objects. ----

// A format object: the cells (or rule) it formats, with a member table built from its kind's
// StyleMember descriptors.
template <typename Kind>
class FormatObject final : public ExcelClass<FormatObject<Kind>> {
 public:
  // Base classes are initialised before members, so cells.instance is read before cells is moved
  // into the member.
  explicit FormatObject(StyledCells cells)
      : ExcelClass<FormatObject<Kind>>(cells.instance), cells(std::move(cells)) {}

  static std::span<const Member<FormatObject>> members() {
    // The table is built once, on first use. The index sequence 0..size-1 gives one get<I>/put<I>
    // pair per descriptor, so FontKind yields 10 entries.
    static const auto table = make_table(std::make_index_sequence<Kind::kMembers.size()>());
    return table;
  }
  std::string describe() const override {
    // The description joins the sheet name and the area addresses with "!". An object bound to a
    // rule wraps that in FormatCondition(...).
    const std::string where = fmt::format("{}!{}", cells.sheet->name, format_address(cells.areas));
    if (cells.rule) return fmt::format("{}(FormatCondition({}))", Kind::kName, where);
    return fmt::format("{}({})", Kind::kName, where);
  }

  StyledCells cells;

 private:
  template <std::size_t I>
  static Reply get(FormatObject& object, const Call&) {
    // read_style decides whether the cells or the rule are read.
    return read_style(object.cells, Kind::kMembers[I]);
  }
  template <std::size_t I>
  static PutReply put(FormatObject& object, const Call& call) {
    // The kind's name is passed along only so that a rejected put can name the class in its fault.
    return write_style(object.cells, Kind::kMembers[I], *call.value, Kind::kName);
  }
  template <std::size_t... I>
  static std::array<Member<FormatObject>, sizeof...(I)> make_table(std::index_sequence<I...>) {
    // Each entry pairs the descriptor's name with its getter and setter at the same index.
    return {{{Kind::kMembers[I].name, &get<I>, &put<I>}...}};
  }
};

constexpr auto kStyle = &Cell::style;

struct FontKind {
  static constexpr std::string_view kName = "Font";
  // Seven plain members plus three colour forms give Font 10 members. Size accepts 1 to 409,
  // including fractions.
  static constexpr auto kMembers = concat(
      std::array<StyleMember, 7>{{
          plain<kStyle, &CellStyle::font, &FontStyle::name>("Name", &accept_text),
          plain<kStyle, &CellStyle::font, &FontStyle::size>("Size", &accept_real<1, 409>),
          plain<kStyle, &CellStyle::font, &FontStyle::bold>("Bold", &accept_bool),
          plain<kStyle, &CellStyle::font, &FontStyle::italic>("Italic", &accept_bool),
          plain<kStyle, &CellStyle::font, &FontStyle::underline>(
              "Underline", &accept_one_of<-4142, 2, -4119, 4, 5>),
          plain<kStyle, &CellStyle::font, &FontStyle::strikethrough>("Strikethrough",
                                                                    &accept_bool),
          color_number<kStyle, &CellStyle::font, &FontStyle::color>("Color"),
      }},
      color_forms<kStyle, &CellStyle::font, &FontStyle::color_forms>(
          "ThemeColor", "TintAndShade", "ColorIndex", accept_color_index));
};

struct InteriorKind {
  static constexpr std::string_view kName = "Interior";
  // Interior has 2 + 3 + 1 + 3 = 9 members. The pattern colour's ColorIndex uses
  // accept_color_index, which lacks the -4142 allowed for the interior's own ColorIndex.
  static constexpr auto kMembers = concat(
      concat(std::array<StyleMember, 2>{{
                 color_number<kStyle, &CellStyle::interior, &InteriorStyle::color>("Color"),
                 plain<kStyle, &CellStyle::interior, &InteriorStyle::pattern>("Pattern",
                                                                             accept_pattern),
             }},
             color_forms<kStyle, &CellStyle::interior, &InteriorStyle::color_forms>(
                 "ThemeColor", "TintAndShade", "ColorIndex", accept_interior_color_index)),
      concat(std::array<StyleMember, 1>{{
                 color_number<kStyle, &CellStyle::interior, &InteriorStyle::pattern_color>(
                     "PatternColor"),
             }},
             color_forms<kStyle, &CellStyle::interior, &InteriorStyle::pattern_color_forms>(
                 "PatternThemeColor", "PatternTintAndShade", "PatternColorIndex",
                 accept_color_index)));
};

// One edge of a range (Borders.Item): the edge's format in the edge cells of each area.
template <EdgeStyle CellStyle::*Side>
struct EdgeKind {
  // Every edge kind uses the class name "Border", both in describe and in put faults.
  static constexpr std::string_view kName = "Border";
  static constexpr auto kMembers = concat(
      std::array<StyleMember, 3>{{
          plain<kStyle, Side, &EdgeStyle::line_style>("LineStyle", accept_line_style),
          plain<kStyle, Side, &EdgeStyle::weight>("Weight", accept_weight),
          color_number<kStyle, Side, &EdgeStyle::color>("Color"),
      }},
      color_forms<kStyle, Side, &EdgeStyle::color_forms>("ThemeColor", "TintAndShade",
                                                         "ColorIndex", accept_color_index));
};

using Font = FormatObject<FontKind>;
using Interior = FormatObject<InteriorKind>;

// Excel's XlBordersIndex of the outer edges, and the cells along each edge of an area.
struct EdgeEntry {
  // The index is matched against Item's argument; kEdges maps 7, 8, 9 and 10 to the left, top,
  // bottom and right edges.
  std::int32_t index;
  ExcelObject* (*make)(StyledCells cells);
  RangeBounds (*cells_along)(const RangeBounds& area);
};

template <EdgeStyle CellStyle::*Side>
ExcelObject* new_border(StyledCells cells) {
  // Each Side instantiates its own EdgeKind, so every edge object gets its own member table.
  return new FormatObject<EdgeKind<Side>>(std::move(cells));
}

// cells_along narrows an area to a strip one cell wide. For rows 2 to 5 and columns 2 to 4, the
// left edge keeps rows 2 to 5 of column 2, and the top edge keeps columns 2 to 4 of row 2.
constexpr EdgeEntry kEdges[] = {
    {7, &new_border<&CellStyle::left_edge>,
     [](const RangeBounds& a) { return RangeBounds{a.start_row, a.start_column, a.end_row, a.start_column}; }},
    {8, &new_border<&CellStyle::top_edge>,
     [](const RangeBounds& a) { return RangeBounds{a.start_row, a.start_column, a.start_row, a.end_column}; }},
    {9, &new_border<&CellStyle::bottom_edge>,
     [](const RangeBounds& a) { return RangeBounds{a.end_row, a.start_column, a.end_row, a.end_column}; }},
    {10, &new_border<&CellStyle::right_edge>,
     [](const RangeBounds& a) { return RangeBounds{a.start_row, a.end_column, a.end_row, a.end_column}; }},
};

class Borders final : public ExcelClass<Borders> {
 public:
  explicit Borders(StyledCells cells) : ExcelClass(cells.instance), cells(std::move(cells)) {}

  static std::span<const Member<Borders>> members();
  std::string describe() const override {
    return fmt::format("Borders({}!{})", cells.sheet->name, format_address(cells.areas));
  }

  StyledCells cells;
};

std::span<const Member<Borders>> Borders::members() {
  static const Member<Borders> table[] = {
      // Item(index) of an outer edge; inside and diagonal lines are not modelled.
      {"Item",
       [](Borders& b, const Call& c) -> Reply {
         // A failed integer conversion is returned unchanged as the reply.
         auto index = int_arg(*c.args[0]);
         if (!index) return std::unexpected(index.error());
         // Only indexes 7 to 10 are found; any other index gets a fault.
         const auto* edge = std::ranges::find(kEdges, *index, &EdgeEntry::index);
         if (edge == std::end(kEdges)) {
           return std::unexpected(excel_fault(
               fmt::format("Border {} is not offered by the stand-in", *index)));
         }
         // The copy keeps the sheet, the rule and the area count. That lets transform overwrite
         // along.areas in place, replacing each area with its edge strip.
         StyledCells along = b.cells;
         std::ranges::transform(b.cells.areas, along.areas.begin(), edge->cells_along);
         return object_reply(edge->make(std::move(along)));
       },
       nullptr, {1, 1}},
  };
  return table;
}

}  // namespace

Reply read_common_style(const Sheet& sheet, const std::vector<RangeBounds>& areas,
                        StyleReader read) {
  // Every area feeds the same CommonValue, so all cells of all areas must agree for a single value
  // to come back.
  CommonValue common;
  bool same = true;
  for (const auto& area : areas) {
    std::uint64_t stored = 0;
    same = each_stored_cell(sheet, area, [&](const Cell& cell) {
      ++stored;
      return common.add(read(cell));
    });
    // If an area has cells that are not stored, a default Cell's value joins the comparison once.
    // With only A1 of A1:A3 stored and bold, the answer is mixed unless a default Cell is bold
    // too.
    if (same && stored < range_cell_count(area)) same = common.add(read(Cell{}));
    if (!same) break;
  }
  // An agreed value goes back as a VARIANT; any difference gives mixed().
  return same ? style_variant(*common.value()) : mixed();
}

Reply read_style(const StyledCells& cells, const StyleMember& member) {
  // Without a rule, the value is read across the areas' cells. With one, only the rule's format is
  // read and the areas are ignored.
  if (!cells.rule) return read_common_style(*cells.sheet, cells.areas, member.read);
  auto look = rule_look(*cells.sheet, *cells.rule);
  if (!look) return std::unexpected(look.error());
  return style_variant(member.read(**look));
}

PutReply write_style(const StyledCells& cells, const StyleMember& member, const VARIANT& value,
                     std::string_view class_name) {
  // Validation runs before any change, so a rejected value leaves everything untouched. The fault
  // reads, for example, "Unable to set the Bold property of the Font class".
  const auto accepted = member.accept(value);
  if (!accepted) {
    return std::unexpected(excel_fault(
        fmt::format("Unable to set the {} property of the {} class", member.name, class_name)));
  }
  // A rule's format is a single Cell, so the size limit below applies only to writes over cells.
  if (cells.rule) {
    auto look = rule_look(*cells.sheet, *cells.rule);
    if (!look) return std::unexpected(look.error());
    member.store(**look, *accepted);
    return {};
  }
  // The total is summed in 64 bits and checked before any cell is written, so an oversized range
  // fails without partial changes.
  std::uint64_t total = 0;
  for (const auto& area : cells.areas) total += range_cell_count(area);
  if (total > kMaxBlockCells) {
    return std::unexpected(excel_fault("The range is too large for the stand-in to format"));
  }
  for (const auto& area : cells.areas) {
    for (auto row = area.start_row; row <= area.end_row; ++row) {
      for (auto column = area.start_column; column <= area.end_column; ++column) {
        const Cell* stored = cells.sheet->find(row, column);
        // A cell that is not stored starts from a default Cell. A stored cell keeps its other
        // contents, and only this member is replaced. Afterwards every cell in the areas is
        // stored.
        Cell cell = stored != nullptr ? *stored : Cell{};
        member.store(cell, *accepted);
        cells.sheet->put(row, column, std::move(cell));
      }
    }
  }
  return {};
}

// NumberFormat lives directly on Cell rather than under style, and it uses its own bracket and
// quote check.
const StyleMember kNumberFormat = {"NumberFormat", &read_field<&Cell::number_format>,
                                   &accept_number_format, &store_field<&Cell::number_format>};
const StyleMember kHorizontalAlignment =
    plain<&Cell::style, &CellStyle::horizontal_alignment>(
        "HorizontalAlignment", &accept_one_of<-4131, -4108, -4152, 5, -4130, 7, -4117, 1>);
const StyleMember kVerticalAlignment = plain<&Cell::style, &CellStyle::vertical_alignment>(
    "VerticalAlignment", &accept_one_of<-4160, -4108, -4107, -4130, -4117>);
const StyleMember kWrapText = plain<&Cell::style, &CellStyle::wrap_text>("WrapText", &accept_bool);
const StyleMember kShrinkToFit =
    plain<&Cell::style, &CellStyle::shrink_to_fit>("ShrinkToFit", &accept_bool);
// Degrees from -90 to 90, or xlHorizontal, xlVertical, xlUpward, xlDownward.
const StyleMember kOrientation = plain<&Cell::style, &CellStyle::orientation>(
    "Orientation", &accept_integer<-90, 90, -4128, -4166, -4170, -4171>);
// Indent levels 0 to 15 are accepted.
const StyleMember kIndentLevel =
    plain<&Cell::style, &CellStyle::indent_level>("IndentLevel", &accept_integer<0, 15>);
// xlContext, xlLTR, xlRTL.
const StyleMember kReadingOrder = plain<&Cell::style, &CellStyle::reading_order>(
    "ReadingOrder", &accept_one_of<-5002, -5003, -5004>);

// Each factory returns a newly allocated object of its concrete class as an ExcelObject*.
ExcelObject* new_font(StyledCells cells) { return new Font(std::move(cells)); }
ExcelObject* new_interior(StyledCells cells) { return new Interior(std::move(cells)); }
ExcelObject* new_borders(StyledCells cells) { return new Borders(std::move(cells)); }

}  // namespace kelvo::excel_standin
