// Conditional formats of the COM backend: create, modify or delete one rule of a worksheet
// through Excel's FormatConditions collections.

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "lib/excel_windows/hex_color.hpp"
#include "lib/excel_windows/windows_excel_backend.hpp"

namespace kelvo::excel_windows {

namespace {

constexpr std::int32_t kCellValue = 1;  // XlFormatConditionType
constexpr std::int32_t kExpression = 2;
constexpr std::int32_t kTwoColorScale = 2;
constexpr std::int32_t kSolid = 1;
constexpr std::int32_t kUnderlineSingle = 2;
constexpr std::int32_t kUnderlineNone = -4142;

// Indexed by the alternative of ConditionalFormatType.
constexpr std::array<std::string_view, 8> kKindNames{
    "CellValue", "Custom", "ColorScale", "DataBar", "IconSet", "Preset", "TextComparison",
    "TopBottom",
};

// Kinds Excel is not asked to make yet.
bool is_supported(const ConditionalFormatType& type) {
  // add_format_condition relies on this check so that its last call, AddIconSetCondition, is never
  // reached for a preset, text comparison or top/bottom kind.
  return !std::holds_alternative<ConditionalPresetFormat>(type.data) &&
         !std::holds_alternative<ConditionalTextComparisonFormat>(type.data) &&
         !std::holds_alternative<ConditionalTopBottomFormat>(type.data);
}

// The message names the kind by the variant's index into kKindNames, so that array must keep the
// alternatives' order and count. For example, a ConditionalPresetFormat reads as "Preset
// conditional format is not implemented yet" only while it is the sixth alternative.
ComError unsupported_kind(const ConditionalFormatType& type) {
  return com_error(
      fmt::format("{} conditional format is not implemented yet", kKindNames[type.data.index()]));
}

// The underline word "none" in any mix of cases; every other word underlines once.
bool is_none_word(std::string_view word) {
  // Only ASCII capitals of `word` are lowered, and the length must match too. So "NONE" and "None"
  // match, while "non" or "none " do not and give a single underline.
  return std::ranges::equal(word, std::string_view("none"), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
  });
}

// A colour text that parse_hex_color rejects writes nothing and still counts as success, leaving
// the object's Color as it was.
ComResult<void> put_color_text(IDispatch* object, const std::string& text) {
  const auto color = parse_hex_color(text);
  if (!color) return {};
  return put_property(object, "Color", variant_i4(*color));
}

// The fill is written before the font. A failed put stops there and returns its error, leaving
// properties already written in place. Absent parts of the style, and absent flags within the
// font, are left untouched on the rule.
ComResult<void> write_conditional_format_style(IDispatch* rule,
                                               const ConditionalFormatStyle& style) {
  if (style.fill && style.fill->color) {
    auto interior = get_dispatch_property(rule, "Interior");
    if (!interior) return std::unexpected(std::move(interior.error()));
    // Pattern is set to solid before Color, both on the rule's Interior.
    if (auto put = put_property(interior->get(), "Pattern", variant_i4(kSolid)); !put) return put;
    if (auto put = put_color_text(interior->get(), *style.fill->color); !put) return put;
  }
  // Without a font, only the fill has been written and the Font object is never fetched.
  if (!style.font) return {};
  const auto& font = *style.font;
  auto object = get_dispatch_property(rule, "Font");
  if (!object) return std::unexpected(std::move(object.error()));
  // Each font property is paired with its optional flag by reference, so the loop writes only the
  // flags that were given.
  const struct {
    std::string_view property;
    const std::optional<bool>& flag;
  } flags[] = {{"Bold", font.bold}, {"Italic", font.italic}, {"Strikethrough", font.strikethrough}};
  for (const auto& [property, flag] : flags) {
    if (!flag) continue;
    if (auto put = put_property(object->get(), property, variant_bool(*flag)); !put) return put;
  }
  if (font.underline) {
    // Any other word, such as "double", gives a single underline.
    const std::int32_t underline = is_none_word(*font.underline) ? kUnderlineNone : kUnderlineSingle;
    if (auto put = put_property(object->get(), "Underline", variant_i4(underline)); !put) {
      return put;
    }
  }
  if (!font.color) return {};
  return put_color_text(object->get(), *font.color);
}

// A new rule of the kind on `conditions`; colour scales, data bars and icon sets take Excel's
// defaults for everything but their kind.
ComResult<DispatchPtr> add_format_condition(IDispatch* conditions,
                                            const ConditionalFormatType& type) {
  // Unsupported kinds are refused before any call on `conditions`, so nothing is added for them.
  if (!is_supported(type)) return std::unexpected(unsupported_kind(type));
  // Calls Add with the arguments in Excel's order, then writes the style when one is given. If the
  // style write fails, the error is returned and the rule already added is not deleted here.
  const auto add_styled =
      [&](std::vector<VARIANT> arguments,
          const std::optional<ConditionalFormatStyle>& style) -> ComResult<DispatchPtr> {
    auto rule = call_dispatch_method(conditions, "Add", std::move(arguments));
    if (!rule || !style) return rule;
    if (auto styled = write_conditional_format_style(rule->get(), *style); !styled) {
      return std::unexpected(std::move(styled.error()));
    }
    return rule;
  };
  if (const auto* cell_value = std::get_if<ConditionalCellValueFormat>(&type.data)) {
    // The operator is shifted from its zero-based enum value to Excel's count from 1, so the
    // enum's first operator is sent as 1.
    std::vector<VARIANT> arguments{
        variant_i4(kCellValue), variant_i4(static_cast<std::int32_t>(cell_value->operator_) + 1),
        variant_text(cell_value->formula1)};
    // The second formula is appended only when given, so Add receives three or four arguments.
    if (cell_value->formula2) arguments.push_back(variant_text(*cell_value->formula2));
    return add_styled(std::move(arguments), cell_value->format);
  }
  if (const auto* custom = std::get_if<ConditionalCustomFormat>(&type.data)) {
    return add_styled({variant_i4(kExpression), variant_i4(1), variant_text(custom->formula)},
                      custom->format);
  }
  if (std::holds_alternative<ConditionalColorScaleFormat>(type.data)) {
    return call_dispatch_method(conditions, "AddColorScale", {variant_i4(kTwoColorScale)});
  }
  if (std::holds_alternative<ConditionalDataBarFormat>(type.data)) {
    return call_dispatch_method(conditions, "AddDatabar", {});
  }
  // Reached only for icon sets, given the support check at the top and the four branches above.
  return call_dispatch_method(conditions, "AddIconSetCondition", {});
}

// StopIfTrue, then Priority, each when given.
ComResult<void> write_rule_settings(IDispatch* rule, std::optional<bool> stop_if_true,
                                    std::optional<std::uint32_t> priority) {
  // StopIfTrue is written before the priority is checked, so a priority that excel_ordinal refuses
  // fails after StopIfTrue has already changed. modify_rule validates the priority before touching
  // the rule.
  if (stop_if_true) {
    if (auto put = put_property(rule, "StopIfTrue", variant_bool(*stop_if_true)); !put) {
      return put;
    }
  }
  if (!priority) return {};
  // Priority arrives zero-based and is sent counted from 1, so priority 0 becomes Excel priority
  // 1.
  auto ordinal = excel_ordinal(*priority, "priority");
  if (!ordinal) return std::unexpected(std::move(ordinal.error()));
  return put_property(rule, "Priority", variant_i4(*ordinal));
}

std::string joined(const std::vector<std::string>& ranges) {
  // Joins ranges with commas into one address, so {"A1:B2", "D4"} becomes "A1:B2,D4". An empty
  // list gives empty text.
  return fmt::format("{}", fmt::join(ranges, ","));
}

// The rule at `position` among the rules of the sheet's used range, the collection whose
// count list_sheets reports.
ComResult<DispatchPtr> rule_at(IDispatch* sheet, std::uint32_t position) {
  auto used = get_dispatch_property(sheet, "UsedRange");
  if (!used) return std::unexpected(std::move(used.error()));
  auto conditions = get_dispatch_property(used->get(), "FormatConditions");
  if (!conditions) return std::unexpected(std::move(conditions.error()));
  // Position 0 asks for FormatConditions.Item(1).
  auto ordinal = excel_ordinal(position, "position");
  if (!ordinal) return std::unexpected(std::move(ordinal.error()));
  return call_dispatch_method(conditions->get(), "Item", {variant_i4(*ordinal)});
}

ComResult<void> create_rule(IDispatch* sheet, const ConditionalFormatCreateItem& item) {
  // Empty ranges are refused before any call on the sheet, so nothing is created for them.
  if (item.ranges.empty()) return std::unexpected(com_error("create operation ranges cannot be empty"));
  auto target = call_dispatch_method(sheet, "Range", {variant_text(joined(item.ranges))});
  if (!target) return std::unexpected(std::move(target.error()));
  auto conditions = get_dispatch_property(target->get(), "FormatConditions");
  if (!conditions) return std::unexpected(std::move(conditions.error()));
  // The rule is added to the FormatConditions of the joined range, so one rule covers every listed
  // range.
  auto rule = add_format_condition(conditions->get(), item.format_type);
  if (!rule) return std::unexpected(std::move(rule.error()));
  // Settings are written only after the rule exists. If writing them fails, the rule stays added
  // and the error is returned.
  return write_rule_settings(rule->get(), item.stop_if_true, item.priority);
}

ComResult<void> modify_rule(IDispatch* sheet, const ConditionalFormatModifyItem& item) {
  // What cannot be done is refused before the rule is touched.
  if (item.priority) {
    if (auto ordinal = excel_ordinal(*item.priority, "priority"); !ordinal) {
      return std::unexpected(std::move(ordinal.error()));
    }
  }
  if (item.format_type && !is_supported(*item.format_type)) {
    return std::unexpected(unsupported_kind(*item.format_type));
  }
  // Found through rule_at, so `position` counts the rules of the used range, as it does for
  // deletion.
  auto rule = rule_at(sheet, item.position);
  if (!rule) return std::unexpected(std::move(rule.error()));
  if (item.ranges) {
    // An empty list, or one holding a single empty text, leaves the rule's cells as they are. Any
    // other list moves the rule to the joined range through ModifyAppliesToRange.
    if (const std::string text = joined(*item.ranges); !text.empty()) {
      auto range = call_dispatch_method(sheet, "Range", {variant_text(text)});
      if (!range) return std::unexpected(std::move(range.error()));
      if (auto moved = call_method(rule->get(), "ModifyAppliesToRange",
                                   {variant_dispatch(range->get())});
          !moved) {
        return moved;
      }
    }
  }
  // Settings are written to the existing rule even when the kind changes below, and are written
  // again on the replacement.
  if (auto set = write_rule_settings(rule->get(), item.stop_if_true, item.priority); !set) {
    return set;
  }
  if (!item.format_type) return {};
  // A new kind means a new rule on the old rule's cells; the old rule's other settings go.
  auto applies_to = get_dispatch_property(rule->get(), "AppliesTo");
  if (!applies_to) return std::unexpected(std::move(applies_to.error()));
  if (auto deleted = call_method(rule->get(), "Delete"); !deleted) return deleted;
  // Releases the reference to the deleted rule before the replacement is added.
  rule->reset();
  auto conditions = get_dispatch_property(applies_to->get(), "FormatConditions");
  if (!conditions) return std::unexpected(std::move(conditions.error()));
  // If this add fails, the old rule has already been deleted and its cells are left without either
  // rule.
  auto replacement = add_format_condition(conditions->get(), *item.format_type);
  if (!replacement) return std::unexpected(std::move(replacement.error()));
  // Written a second time because the replacement starts from Excel's settings, not from those
  // written to the deleted rule.
  return write_rule_settings(replacement->get(), item.stop_if_true, item.priority);
}

ComResult<void> delete_rule(IDispatch* sheet, const ConditionalFormatDelete& item) {
  auto rule = rule_at(sheet, item.position);
  if (!rule) return std::unexpected(std::move(rule.error()));
  // Deletion locates the rule by the same used-range position as modify_rule.
  return call_method(rule->get(), "Delete");
}

}  // namespace

Outcome<void> WindowsExcelBackend::conditional_format(SessionId session_id,
                                                      std::string_view workbook_name,
                                                      std::string_view sheet_name,
                                                      const ConditionalFormatOperation& operation) {
  // The immediately invoked lambda lets each step return early with a ComResult, and its final
  // result is handed to outcome_of.
  return outcome_of([&]() -> ComResult<void> {
    auto target = open_target(session_id, workbook_name, sheet_name);
    if (!target) return std::unexpected(std::move(target.error()));
    // The sheet pointer is borrowed from `target`, which lives until the lambda returns.
    IDispatch* sheet = target->sheet.get();
    return std::visit(
        [&](const auto& item) -> ComResult<void> {
          using T = std::decay_t<decltype(item)>;
          // Chosen at compile time from the operation's alternative; every alternative other than
          // create and modify goes to delete_rule.
          if constexpr (std::is_same_v<T, ConditionalFormatCreateItem>) {
            return create_rule(sheet, item);
          } else if constexpr (std::is_same_v<T, ConditionalFormatModifyItem>) {
            return modify_rule(sheet, item);
          } else {
            return delete_rule(sheet, item);
          }
        },
        operation);
  }());
}

}  // namespace kelvo::excel_windows
