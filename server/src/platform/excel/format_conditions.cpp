// The conditional formats of the stand-in Excel: a range's FormatConditions collection and the
// rule objects it gives. A sheet keeps its rules in priority order; a collection lists the
// rules touching its range in that order.

#include <algorithm>

#include <fmt/format.h>

#include "lib/excel_windows/com_helpers.hpp"
#include "platform/excel/objects.hpp"
#include "platform/excel/style_objects.hpp"

namespace kelvo::excel_standin {

namespace {

using excel_windows::variant_bool;
using excel_windows::variant_i4;

// XlFormatConditionType.
constexpr std::int32_t kCellValue = 1;
constexpr std::int32_t kExpression = 2;
constexpr std::int32_t kColorScale = 3;
constexpr std::int32_t kDatabar = 4;
constexpr std::int32_t kIconSets = 6;
// xlBetween and xlNotBetween take two formulas.
constexpr std::int32_t kBetween = 1;
constexpr std::int32_t kNotBetween = 2;

// Bounds are inclusive on both axes, so two areas overlap when they share at least one cell.
bool overlaps(const RangeBounds& a, const RangeBounds& b) {
  return a.start_row <= b.end_row && b.start_row <= a.end_row &&
         a.start_column <= b.end_column && b.start_column <= a.end_column;
}

// A rule touches the collection when any of its areas overlaps any of the collection's areas.
bool touches(const FormatCondition& rule, const std::vector<RangeBounds>& areas) {
  return std::ranges::any_of(rule.applies_to, [&](const RangeBounds& a) {
    return std::ranges::any_of(areas, [&](const RangeBounds& b) { return overlaps(a, b); });
  });
}

// The parts of `area` outside `hole`: up to four rectangles.
std::vector<RangeBounds> subtract(const RangeBounds& area, const RangeBounds& hole) {
  // An area that misses the hole is kept whole. Example: A1:C3 minus B2 gives A1:C1 and A3:C3
  // above and below, then A2 and C2 beside it.
  if (!overlaps(area, hole)) return {area};
  std::vector<RangeBounds> parts;
  // The side pieces span only the rows shared with the hole, so none of the pieces overlap.
  const auto top = std::max(area.start_row, hole.start_row);
  const auto bottom = std::min(area.end_row, hole.end_row);
  if (area.start_row < hole.start_row) {
    parts.push_back({area.start_row, area.start_column, hole.start_row - 1, area.end_column});
  }
  if (area.end_row > hole.end_row) {
    parts.push_back({hole.end_row + 1, area.start_column, area.end_row, area.end_column});
  }
  if (area.start_column < hole.start_column) {
    parts.push_back({top, area.start_column, bottom, hole.start_column - 1});
  }
  if (area.end_column > hole.end_column) {
    parts.push_back({top, hole.end_column + 1, bottom, area.end_column});
  }
  return parts;
}

// Rule types outside the three listed, including cell-value and expression rules, report the class
// FormatCondition.
std::string_view class_of(std::int32_t type) {
  switch (type) {
    case kColorScale:
      return "ColorScale";
    case kDatabar:
      return "Databar";
    case kIconSets:
      return "IconSetCondition";
    default:
      return "FormatCondition";
  }
}

// One rule, found by its id for as long as the sheet keeps it.
class Rule final : public ExcelClass<Rule> {
 public:
  Rule(std::shared_ptr<Instance> instance, std::shared_ptr<Workbook> workbook,
       std::shared_ptr<Sheet> sheet, std::uint64_t id)
      : ExcelClass(std::move(instance)),
        workbook(std::move(workbook)),
        sheet(std::move(sheet)),
        id(id) {}

  static std::span<const Member<Rule>> members();
  // Once the sheet has dropped the rule, the handle reports itself as deleted instead of failing.
  std::string describe() const override {
    const auto it = find();
    if (it == sheet->format_conditions.end()) return "FormatCondition(deleted)";
    return fmt::format("{}({}!{})", class_of(it->type), sheet->name,
                       format_address(it->applies_to));
  }

  // Linear search by id. The returned iterator is stale after any insert or erase in the sheet's
  // rule vector.
  std::vector<FormatCondition>::iterator find() const {
    return std::ranges::find(sheet->format_conditions, id, &FormatCondition::id);
  }
  // The pointer is good only until the sheet's rule vector next changes, so each member looks the
  // rule up again.
  std::expected<FormatCondition*, Fault> rule() const {
    const auto it = find();
    if (it == sheet->format_conditions.end()) {
      return std::unexpected(excel_fault("The conditional format has been deleted"));
    }
    return &*it;
  }

  std::shared_ptr<Workbook> workbook;
  std::shared_ptr<Sheet> sheet;
  // Ids are not reused, so a handle to a removed rule never finds another rule.
  std::uint64_t id;
};

// The Font or Interior of a cell-value or expression rule: the format it gives matched cells.
template <ExcelObject* (*Make)(StyledCells)>
Reply rule_format(Rule& r, const Call&) {
  auto rule = r.rule();
  if (!rule) return std::unexpected(rule.error());
  // Only cell-value and expression rules give a Font or Interior; scales, data bars and icon sets
  // are refused by name.
  if ((*rule)->type != kCellValue && (*rule)->type != kExpression) {
    return std::unexpected(
        excel_fault(fmt::format("A {} has no cell format", class_of((*rule)->type))));
  }
  // The styled cells cover the rule's cells and carry the rule's id.
  return object_reply(Make({r.instance(), r.sheet, (*rule)->applies_to, r.id}));
}

std::span<const Member<Rule>> Rule::members() {
  static const Member<Rule> table[] = {
      {"Type",
       [](Rule& r, const Call&) -> Reply {
         auto rule = r.rule();
         if (!rule) return std::unexpected(rule.error());
         // Every getter looks the rule up first and returns the deletion fault if it is gone.
         return variant_i4((*rule)->type);
       },
       nullptr},
      {"StopIfTrue",
       [](Rule& r, const Call&) -> Reply {
         auto rule = r.rule();
         if (!rule) return std::unexpected(rule.error());
         return variant_bool((*rule)->stop_if_true);
       },
       [](Rule& r, const Call& c) -> PutReply {
         auto rule = r.rule();
         if (!rule) return std::unexpected(rule.error());
         // A property put carries its new value in c.value, not in c.args.
         auto flag = bool_arg(*c.value);
         if (!flag) return std::unexpected(flag.error());
         (*rule)->stop_if_true = *flag;
         return {};
       }},
      // Priority is the rule's place among all rules of the sheet, counted from 1.
      {"Priority",
       [](Rule& r, const Call&) -> Reply {
         const auto it = r.find();
         if (it == r.sheet->format_conditions.end()) return std::unexpected(r.rule().error());
         // The sheet vector is in priority order, so index 0 reports priority 1.
         return variant_i4(static_cast<std::int32_t>(it - r.sheet->format_conditions.begin()) + 1);
       },
       // A priority beyond the last rule makes the rule the last one.
       [](Rule& r, const Call& c) -> PutReply {
         // The rule is taken out and put back at priority - 1. With three rules, setting one to 10
         // leaves two others, so min(9, 2) = 2 puts it last.
         auto rule = r.rule();
         if (!rule) return std::unexpected(rule.error());
         auto priority = int_arg(*c.value);
         if (!priority) return std::unexpected(priority.error());
         if (*priority < 1) {
           return std::unexpected(
               excel_fault("Unable to set the Priority property of the FormatCondition class"));
         }
         auto& rules = r.sheet->format_conditions;
         // The rule is moved out before the erase, because erasing invalidates the pointer from
         // rule().
         FormatCondition moved = std::move(**rule);
         // The moved-from entry keeps its id, so find still locates the slot to erase.
         rules.erase(r.find());
         const auto at = std::min(static_cast<std::size_t>(*priority - 1), rules.size());
         rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
         return {};
       }},
      {"AppliesTo",
       [](Rule& r, const Call&) -> Reply {
         auto rule = r.rule();
         if (!rule) return std::unexpected(rule.error());
         return object_reply(new_range(r.instance(), r.workbook, r.sheet, (*rule)->applies_to));
       },
       nullptr},
      // ModifyAppliesToRange(Range): the rule moves to the cells of a range of its own sheet.
      {"ModifyAppliesToRange",
       [](Rule& r, const Call& c) -> Reply {
         auto rule = r.rule();
         if (!rule) return std::unexpected(rule.error());
         const auto target =
             c.args[0]->vt == VT_DISPATCH ? range_target(c.args[0]->pdispVal) : std::nullopt;
         if (!target) return std::unexpected(Fault{DISP_E_TYPEMISMATCH, {}});
         // A range on another sheet is refused, because the rule lives in this sheet's list.
         if (target->sheet != r.sheet) {
           return std::unexpected(excel_fault(
               "ModifyAppliesToRange method of FormatCondition class failed"));
         }
         (*rule)->applies_to = target->areas;
         return nothing();
       },
       nullptr, {1, 1}},
      {"Interior", &rule_format<&new_interior>, nullptr},
      {"Font", &rule_format<&new_font>, nullptr},
      {"Delete",
       [](Rule& r, const Call&) -> Reply {
         // The rule is checked before erasing, so a second Delete returns the deletion fault
         // instead of erasing end().
         if (auto rule = r.rule(); !rule) return std::unexpected(rule.error());
         r.sheet->format_conditions.erase(r.find());
         return nothing();
       },
       nullptr},
  };
  return table;
}

class FormatConditions final : public ExcelClass<FormatConditions> {
 public:
  FormatConditions(std::shared_ptr<Instance> instance, std::shared_ptr<Workbook> workbook,
                   std::shared_ptr<Sheet> sheet, std::vector<RangeBounds> areas)
      : ExcelClass(std::move(instance)),
        workbook(std::move(workbook)),
        sheet(std::move(sheet)),
        areas(std::move(areas)) {}

  static std::span<const Member<FormatConditions>> members();
  std::string describe() const override {
    return fmt::format("FormatConditions({}!{})", sheet->name, format_address(areas));
  }

  // A new rule on the collection's cells, the last in priority.
  Reply added(FormatCondition rule) {
    // A new rule always covers the collection's own areas.
    rule.applies_to = areas;
    sheet->format_conditions.push_back(std::move(rule));
    // The handle refers to the rule by the id of the entry just added at the back.
    return object_reply(new Rule(instance(), workbook, sheet, sheet->format_conditions.back().id));
  }

  std::shared_ptr<Workbook> workbook;
  std::shared_ptr<Sheet> sheet;
  std::vector<RangeBounds> areas;
};

std::span<const Member<FormatConditions>> FormatConditions::members() {
  using F = FormatConditions;
  static const Member<F> table[] = {
      {"Count",
       [](F& f, const Call&) -> Reply {
         // Counts every rule on the sheet whose cells overlap the collection's cells, whatever its
         // type.
         return variant_i4(static_cast<std::int32_t>(std::ranges::count_if(
             f.sheet->format_conditions,
             [&](const FormatCondition& rule) { return touches(rule, f.areas); })));
       },
       nullptr},
      {"Item",
       [](F& f, const Call& c) -> Reply {
         // The index is 1-based over touching rules in sheet priority order. Zero, negative or
         // too-large values never match and give DISP_E_BADINDEX.
         auto index = int_arg(*c.args[0]);
         if (!index) return std::unexpected(index.error());
         std::int32_t seen = 0;
         for (const auto& rule : f.sheet->format_conditions) {
           // seen goes up only for touching rules, so rules elsewhere on the sheet do not shift
           // the numbering.
           if (touches(rule, f.areas) && ++seen == *index) {
             return object_reply(new Rule(f.instance(), f.workbook, f.sheet, rule.id));
           }
         }
         return std::unexpected(Fault{DISP_E_BADINDEX, {}});
       },
       nullptr, {1, 1}},
      // Add(Type, Operator, Formula1, Formula2): cell-value and expression rules only.
      {"Add",
       [](F& f, const Call& c) -> Reply {
         auto type = int_arg(*c.args[0]);
         if (!type) return std::unexpected(type.error());
         FormatCondition rule;
         rule.type = *type;
         // Arguments that are present fill the fields in order. The third is read as formula1 and
         // the fourth as formula2.
         if (c.args.size() > 1) {
           auto op = int_arg(*c.args[1]);
           if (!op) return std::unexpected(op.error());
           rule.operator_ = *op;
         }
         for (std::size_t i = 2; i < c.args.size(); ++i) {
           auto formula = text_arg(*c.args[i]);
           if (!formula) return std::unexpected(formula.error());
           (i == 2 ? rule.formula1 : rule.formula2) = *formula;
         }
         const bool two_formulas = rule.operator_ == kBetween || rule.operator_ == kNotBetween;
         // An expression rule needs formula1. A cell-value rule needs an operator from 1 to 8 and
         // formula1, plus formula2 for between and not-between. Any other type is refused.
         const bool valid =
             (rule.type == kExpression && !rule.formula1.empty()) ||
             (rule.type == kCellValue && rule.operator_ >= 1 && rule.operator_ <= 8 &&
              !rule.formula1.empty() && (!two_formulas || !rule.formula2.empty()));
         if (!valid) {
           return std::unexpected(excel_fault("Invalid procedure call or argument"));
         }
         // An operator given with an expression rule is dropped.
         if (rule.type == kExpression) rule.operator_ = 0;
         return f.added(std::move(rule));
       },
       nullptr, {1, 4}},
      // AddColorScale(ColorScaleType): 2 or 3 colours.
      {"AddColorScale",
       [](F& f, const Call& c) -> Reply {
         auto colors = int_arg(*c.args[0]);
         if (!colors) return std::unexpected(colors.error());
         // Only a 2-colour or 3-colour scale is accepted.
         if (*colors != 2 && *colors != 3) {
           return std::unexpected(excel_fault("Invalid procedure call or argument"));
         }
         FormatCondition rule;
         rule.type = kColorScale;
         rule.color_scale_type = *colors;
         return f.added(std::move(rule));
       },
       nullptr, {1, 1}},
      {"AddDatabar",
       [](F& f, const Call&) -> Reply {
         // Data bar and icon set rules are added with only their type set.
         FormatCondition rule;
         rule.type = kDatabar;
         return f.added(std::move(rule));
       },
       nullptr},
      {"AddIconSetCondition",
       [](F& f, const Call&) -> Reply {
         FormatCondition rule;
         rule.type = kIconSets;
         return f.added(std::move(rule));
       },
       nullptr},
      // Takes the collection's cells out of every rule; a rule left with no cells goes.
      {"Delete",
       [](F& f, const Call&) -> Reply {
         // Every hole is cut from what the earlier holes left. Rules that miss the collection keep
         // their areas, since subtract returns an untouched area whole.
         for (auto& rule : f.sheet->format_conditions) {
           for (const auto& hole : f.areas) {
             std::vector<RangeBounds> kept;
             for (const auto& area : rule.applies_to) {
               std::ranges::copy(subtract(area, hole), std::back_inserter(kept));
             }
             rule.applies_to = std::move(kept);
           }
         }
         // Only rules whose cells were fully covered are removed; a rule that keeps some cells
         // stays where it was in priority order.
         std::erase_if(f.sheet->format_conditions,
                       [](const FormatCondition& rule) { return rule.applies_to.empty(); });
         return nothing();
       },
       nullptr},
  };
  return table;
}

}  // namespace

// Builds the collection for the areas of one range; the caller owns the returned object.
ExcelObject* new_format_conditions(std::shared_ptr<Instance> instance,
                                   std::shared_ptr<Workbook> workbook,
                                   std::shared_ptr<Sheet> sheet, std::vector<RangeBounds> areas) {
  return new FormatConditions(std::move(instance), std::move(workbook), std::move(sheet),
                              std::move(areas));
}

}  // namespace kelvo::excel_standin
