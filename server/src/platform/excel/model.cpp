/*
 * Holds the workbook model's shared logic: A1-style addresses and defined names turned into
 * RangeBounds and written back, cell values turned into display and number-formatted text, typed
 * entries turned into cells, and workbooks read from and written to a JSON file. parse_address
 * breaks a comma list into parts and hands each to a defined-name lookup or to parse_area, which
 * calls parse_endpoint for each side of a colon. Sheet::put keeps only non-blank cells in the
 * sheet's map. The JSON loader sends cells through it, so blank entries in a file are dropped.
 * Rule ids come from one counter for the whole process.
 */
#include "platform/excel/model.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace kelvo::excel_standin {

namespace {

// Folds only ASCII A–Z; other bytes, including UTF-8 ones, compare exactly.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One end of an area: a cell, a whole column (row 0) or a whole row (column 0).
struct Endpoint {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
};

// Takes an optional '$', letters, an optional '$', then digits. "$B$7" gives a cell, "C" gives
// column 3 with row 0, and "5" gives row 5 with column 0.
Outcome<Endpoint> parse_endpoint(std::string_view text) {
  const auto invalid = [&] { return Failure(fmt::format("'{}' is not a valid reference", text)); };
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  const std::size_t letters_start = i;
  while (i < text.size() && is_letter(text[i])) ++i;
  const std::string_view letters = text.substr(letters_start, i - letters_start);
  // A '$' after the letters must be followed by digits, so "A$" is refused.
  if (!letters.empty() && i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return invalid();
  }
  const std::size_t digits_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  const std::string_view digits = text.substr(digits_start, i - digits_start);
  if (i != text.size() || (letters.empty() && digits.empty())) return invalid();

  Endpoint end;
  if (!letters.empty() && !digits.empty()) {
    auto cell = parse_cell_reference(fmt::format("{}{}", letters, digits));
    if (!cell) return invalid();
    end = {cell->row, cell->column};
  } else if (!letters.empty()) {
    auto column = column_letters_to_index(letters);
    if (!column) return invalid();
    end.column = *column;
  } else {
    std::uint64_t row = 0;
    // The value is capped at kMaxRows + 1 while it accumulates, so a very long digit string cannot
    // overflow. It is then refused by the range check below.
    for (char c : digits) row = std::min<std::uint64_t>(row * 10 + (c - '0'), kMaxRows + 1ull);
    end.row = static_cast<std::uint32_t>(row);
    if (end.row == 0) return invalid();
  }
  if (end.row > kMaxRows || end.column > kMaxColumns) return invalid();
  return end;
}

// Without a colon the text must name one cell; "A" alone or "5" alone is refused.
Outcome<RangeBounds> parse_area(std::string_view text) {
  const auto colon = text.find(':');
  auto first = parse_endpoint(text.substr(0, colon));
  if (!first) return Failure(first.error());
  if (colon == std::string_view::npos) {
    if (first->row == 0 || first->column == 0) {
      return Failure(fmt::format("'{}' is not a valid reference", text));
    }
    return RangeBounds{first->row, first->column, first->row, first->column};
  }
  auto second = parse_endpoint(text.substr(colon + 1));
  if (!second) return Failure(second.error());
  // Both ends must be of the same kind. "A:C" and "2:4" are accepted, "A1:C" is refused.
  const bool columns = first->row == 0 && second->row == 0;
  const bool rows = first->column == 0 && second->column == 0;
  const bool cells = first->row != 0 && first->column != 0 && second->row != 0 &&
                     second->column != 0;
  if (!columns && !rows && !cells) {
    return Failure(fmt::format("'{}' is not a valid reference", text));
  }
  // Whole columns are stretched to every row, and whole rows to every column.
  if (columns) first->row = 1, second->row = kMaxRows;
  if (rows) first->column = 1, second->column = kMaxColumns;
  // Ends are sorted, so "C3:A1" yields the same bounds as "A1:C3".
  return RangeBounds{std::min(first->row, second->row), std::min(first->column, second->column),
                     std::max(first->row, second->row), std::max(first->column, second->column)};
}

// "=Sheet1!$A$1" or "='My Sheet'!A1" -> (sheet, range); the sheet part may be absent.
std::pair<std::string, std::string_view> split_refers_to(std::string_view refers_to) {
  if (!refers_to.empty() && refers_to.front() == '=') refers_to.remove_prefix(1);
  // The last '!' splits the sheet from the range.
  const auto bang = refers_to.rfind('!');
  if (bang == std::string_view::npos) return {"", refers_to};
  std::string_view sheet = refers_to.substr(0, bang);
  // Quotes are stripped first, then each doubled apostrophe inside becomes one. For example,
  // "='It''s'!B2" yields ("It's", "B2").
  if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
    sheet = sheet.substr(1, sheet.size() - 2);
  }
  std::string unquoted;
  for (std::size_t i = 0; i < sheet.size(); ++i) {
    unquoted.push_back(sheet[i]);
    if (sheet[i] == '\'' && i + 1 < sheet.size() && sheet[i + 1] == '\'') ++i;
  }
  return {unquoted, refers_to.substr(bang + 1)};
}

std::string column_letters(std::uint32_t column) {
  // Takes the address of row 1 and removes its final "1", leaving the column letters alone.
  const std::string address = format_cell_address(1, column);
  return address.substr(0, address.size() - 1);
}

std::string shortest_number(double number) {
  char buffer[64];
  // to_chars with no format gives the shortest text that reads back as the same double.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  return std::string(buffer, end);
}

constexpr std::pair<std::int32_t, std::string_view> kErrorTexts[] = {
    {2000, "#NULL!"}, {2007, "#DIV/0!"}, {2015, "#VALUE!"}, {2023, "#REF!"},
    {2029, "#NAME?"}, {2036, "#NUM!"},   {2042, "#N/A"},
};

std::string error_text(ErrorValue error) {
  for (const auto& [code, text] : kErrorTexts) {
    if (code == error.code) return std::string(text);
  }
  // Codes missing from kErrorTexts are shown as "#VALUE!".
  return "#VALUE!";
}

// Empty becomes null and errors become {"error": code}; numbers, strings and booleans are stored
// directly. value_from_json reads back the same shapes.
nlohmann::json value_to_json(const Value& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, ErrorValue>) {
          return {{"error", v.code}};
        } else {
          return v;
        }
      },
      value);
}

Outcome<Value> value_from_json(const nlohmann::json& json) {
  if (json.is_null()) return Value{};
  // Every JSON number, including an integer, comes back as a double.
  if (json.is_number()) return Value{json.get<double>()};
  if (json.is_string()) return Value{json.get<std::string>()};
  if (json.is_boolean()) return Value{json.get<bool>()};
  if (json.is_object() && json.contains("error") && json["error"].is_number_integer()) {
    return Value{ErrorValue{json["error"].get<std::int32_t>()}};
  }
  return Failure(fmt::format("unsupported cell value {}", json.dump()));
}

// Keys are line numbers written in decimal by sizes_to_json.
std::map<std::uint32_t, double> sizes_from_json(const nlohmann::json& json) {
  std::map<std::uint32_t, double> sizes;
  for (const auto& [key, size] : json.items()) {
    sizes[static_cast<std::uint32_t>(std::stoul(key))] = size.get<double>();
  }
  return sizes;
}

nlohmann::json sizes_to_json(const std::map<std::uint32_t, double>& sizes) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [index, size] : sizes) json[std::to_string(index)] = size;
  return json;
}

Outcome<std::shared_ptr<Workbook>> workbook_from_json(const nlohmann::json& json) {
  // A file is accepted only if it is an object whose "kelvo_standin_workbook" member equals 1.
  if (!json.is_object() || json.value("kelvo_standin_workbook", 0) != 1) {
    return Failure("not a stand-in workbook file");
  }
  auto workbook = std::make_shared<Workbook>();
  for (const auto& sheet_json : json.at("sheets")) {
    auto sheet = std::make_shared<Sheet>();
    sheet->name = sheet_json.at("name").get<std::string>();
    // The sheet is checked before it is added, so a name that matches an earlier sheet in the file
    // (ignoring case) fails the load.
    if (auto ok = check_sheet_name(*workbook, sheet->name, nullptr); !ok) {
      return Failure(ok.error());
    }
    for (const auto& cell_json : sheet_json.value("cells", nlohmann::json::array())) {
      auto position = parse_cell_reference(cell_json.at("cell").get<std::string>());
      if (!position) return Failure(position.error());
      Cell cell;
      auto value = value_from_json(cell_json.value("value", nlohmann::json()));
      if (!value) return Failure(value.error());
      cell.value = std::move(*value);
      cell.formula = cell_json.value("formula", "");
      cell.number_format = cell_json.value("number_format", "General");
      // put drops blank cells, so a file entry with no value, no formula and format "General" adds
      // nothing.
      sheet->put(position->row, position->column, std::move(cell));
    }
    sheet->row_heights = sizes_from_json(sheet_json.value("row_heights", nlohmann::json::object()));
    sheet->column_widths =
        sizes_from_json(sheet_json.value("column_widths", nlohmann::json::object()));
    workbook->sheets.push_back(std::move(sheet));
  }
  if (workbook->sheets.empty()) return Failure("a workbook needs at least one sheet");
  for (const auto& name_json : json.value("names", nlohmann::json::array())) {
    workbook->names.push_back(
        {name_json.at("name").get<std::string>(), name_json.at("refers_to").get<std::string>()});
  }
  // Numbering for new sheets starts past the number of sheets loaded; take_sheet_name skips any
  // name already in use.
  workbook->next_sheet_number = static_cast<std::uint32_t>(workbook->sheets.size()) + 1;
  return workbook;
}

}  // namespace

bool Cell::is_blank() const {
  // Style must also equal the default, so a cell with only a style change stays in the map.
  return std::holds_alternative<std::monostate>(value) && formula.empty() &&
         number_format == "General" && style == CellStyle{};
}

// One atomic counter for the whole process starting at 1, so an id is never handed out twice. A
// Rule that outlives its rule finds nothing under its id.
std::uint64_t FormatCondition::next_format_condition_id() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

const Cell* Sheet::find(std::uint32_t row, std::uint32_t column) const {
  const auto it = cells.find({row, column});
  return it == cells.end() ? nullptr : &it->second;
}

void Sheet::put(std::uint32_t row, std::uint32_t column, Cell cell) {
  // Storing a blank cell removes the entry, which keeps the map holding only cells with something
  // in them.
  if (cell.is_blank()) {
    cells.erase({row, column});
  } else {
    cells[{row, column}] = std::move(cell);
  }
}

std::shared_ptr<Sheet> Workbook::find_sheet(std::string_view sheet_name) const {
  for (const auto& sheet : sheets) {
    // Case-insensitive, so "sheet1" finds "Sheet1". The first match in sheet order wins.
    if (equal_ignoring_case(sheet->name, sheet_name)) return sheet;
  }
  return nullptr;
}

const DefinedName* Workbook::find_name(std::string_view defined_name) const {
  for (auto& name : names) {
    if (equal_ignoring_case(name.name, defined_name)) return &name;
  }
  return nullptr;
}

// The counter advances past taken names. With "Sheet3" in use and next_sheet_number 3, the result
// is "Sheet4" and the counter becomes 5.
std::string Workbook::take_sheet_name() {
  std::string name;
  do {
    name = fmt::format("Sheet{}", next_sheet_number++);
  } while (find_sheet(name) != nullptr);
  return name;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, fold, fold);
}

Outcome<void> check_sheet_name(const Workbook& workbook, std::string_view name,
                               const Sheet* self) {
  // Length counts UTF-16 code units, as Excel does; ASCII needs no distinction here.
  std::size_t units = 0;
  for (unsigned char c : name) {
    // A UTF-8 lead byte of 0xF0 or above begins a four-byte character, which takes two UTF-16
    // units; every other lead byte counts one.
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
  }
  // units is tested first, so front() and back() are reached only for a non-empty name.
  if (units == 0 || units > 31 || name.find_first_of(":\\/?*[]") != std::string_view::npos ||
      name.front() == '\'' || name.back() == '\'') {
    return Failure(fmt::format(
        "The sheet name '{}' is not valid: use 1 to 31 characters, none of : \\ / ? * [ ], "
        "and no apostrophe at either end",
        name));
  }
  const auto other = workbook.find_sheet(name);
  // The sheet being renamed is passed as self. It may therefore keep its own name or change only
  // its case.
  if (other != nullptr && other.get() != self) {
    return Failure(fmt::format("The sheet name '{}' is already taken", name));
  }
  return {};
}

// The text is split at commas, and each part is either a defined name or an A1 area. "A1:B2,D4"
// gives two areas.
Outcome<std::vector<RangeBounds>> parse_address(const Workbook& workbook, const Sheet& sheet,
                                                std::string_view text) {
  std::vector<RangeBounds> areas;
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    // When no comma remains, comma is npos and substr takes the rest of the text.
    const std::string_view part = text.substr(start, comma - start);
    if (const auto* name = workbook.find_name(part)) {
      const auto [sheet_name, target] = split_refers_to(name->refers_to);
      if (!sheet_name.empty() && !equal_ignoring_case(sheet_name, sheet.name)) {
        return Failure(fmt::format("The name '{}' refers to another sheet", part));
      }
      // The target is parsed against an empty Workbook so its parts are read only as areas, never
      // looked up again as names. A target with no sheet part applies to the given sheet.
      auto named = parse_address(Workbook{}, sheet, target);
      if (!named) return named;
      areas.insert(areas.end(), named->begin(), named->end());
    } else {
      auto area = parse_area(part);
      if (!area) return Failure(area.error());
      areas.push_back(*area);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return areas;
}

std::string format_address(const std::vector<RangeBounds>& areas) {
  std::string out;
  for (const auto& area : areas) {
    if (!out.empty()) out += ',';
    // An area spanning every row is written as columns ("$A:$C") before the whole-row test is
    // made, so an area covering the whole sheet also takes the column form.
    if (area.start_row == 1 && area.end_row == kMaxRows) {
      out += fmt::format("${}:${}", column_letters(area.start_column),
                         column_letters(area.end_column));
    } else if (area.start_column == 1 && area.end_column == kMaxColumns) {
      out += fmt::format("${}:${}", area.start_row, area.end_row);
    } else {
      out += fmt::format("${}${}", column_letters(area.start_column), area.start_row);
      // A single cell is written as "$B$2" and any other area as "$B$2:$D$5".
      if (area.start_row != area.end_row || area.start_column != area.end_column) {
        out += fmt::format(":${}${}", column_letters(area.end_column), area.end_row);
      }
    }
  }
  return out;
}

RangeBounds used_bounds(const Sheet& sheet) {
  // An empty sheet reports A1 as its used area.
  if (sheet.cells.empty()) return {1, 1, 1, 1};
  // Starts at the opposite corners so the first cell sets every bound.
  RangeBounds bounds{kMaxRows, kMaxColumns, 1, 1};
  for (const auto& [key, cell] : sheet.cells) {
    bounds.start_row = std::min(bounds.start_row, key.first);
    bounds.end_row = std::max(bounds.end_row, key.first);
    bounds.start_column = std::min(bounds.start_column, key.second);
    bounds.end_column = std::max(bounds.end_column, key.second);
  }
  return bounds;
}

std::string display_text(const Value& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "";
        } else if constexpr (std::is_same_v<T, double>) {
          // General format: at most ten significant digits, exponent form for large and tiny.
          return fmt::format("{:.10G}", v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "TRUE" : "FALSE";
        } else {
          return error_text(v);
        }
      },
      value);
}

namespace {

struct NumberFormat {
  std::string_view code;
  int decimals;
  bool grouped;
  bool percent;
};

// The only number formats rendered. Any other code falls back to display_text in formatted_text.
constexpr NumberFormat kNumberFormats[] = {
    {"0", 0, false, false},        {"0.00", 2, false, false}, {"#,##0", 0, true, false},
    {"#,##0.00", 2, true, false},  {"0%", 0, false, true},     {"0.00%", 2, false, true},
};

// Excel rounds halves away from zero.
std::string format_number(double number, const NumberFormat& format) {
  // Percent formats scale by 100 first, so 0.125 with "0%" becomes 12.5, rounds to 13 and shows as
  // "13%".
  const double scaled = format.percent ? number * 100 : number;
  const double unit = std::pow(10.0, format.decimals);
  // std::round takes halves away from zero. With "#,##0", 1234.5 rounds to 1235.
  const double rounded = std::round(scaled * unit) / unit;
  std::string digits = fmt::format("{:.{}f}", std::abs(rounded), format.decimals);
  if (format.grouped) {
    const auto point = digits.find('.');
    // Commas go in every three digits left of the point. "1235" becomes "1,235".
    for (auto at = point == std::string::npos ? digits.size() : point; at > 3; at -= 3) {
      digits.insert(at - 3, 1, ',');
    }
  }
  // The sign comes from the rounded value, so -0.4 with "0" shows as "0" with no minus.
  return fmt::format("{}{}{}", rounded < 0 ? "-" : "", digits, format.percent ? "%" : "");
}

}  // namespace

std::string formatted_text(const Cell& cell) {
  const auto* number = std::get_if<double>(&cell.value);
  // Looks up the cell's number format code among kNumberFormats by exact match.
  const auto* format = std::ranges::find(kNumberFormats, cell.number_format, &NumberFormat::code);
  if (number == nullptr || format == std::ranges::end(kNumberFormats)) {
    return display_text(cell.value);
  }
  return format_number(*number, *format);
}

std::string formula_text(const Cell& cell) {
  if (!cell.formula.empty()) return cell.formula;
  // Without a formula a number is written in its shortest round-trip form, so 0.1 + 0.2 gives
  // "0.30000000000000004" here, not "0.3".
  if (const auto* number = std::get_if<double>(&cell.value)) return shortest_number(*number);
  return display_text(cell.value);
}

Cell cell_from_entry(std::string_view text) {
  Cell cell;
  // Empty text gives a default cell, which put treats as blank.
  if (text.empty()) return cell;
  if (text.front() == '=') {
    cell.formula = std::string(text);
    return cell;
  }
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must parse as a finite number. "1e3" becomes 1000, while "12abc", "+5" and
  // "inf" stay text.
  if (error == std::errc() && end == text.data() + text.size() && std::isfinite(number)) {
    cell.value = number;
  } else if (equal_ignoring_case(text, "TRUE") || equal_ignoring_case(text, "FALSE")) {
    // "true" or "False" in any case becomes a boolean.
    cell.value = equal_ignoring_case(text, "TRUE");
  } else {
    cell.value = std::string(text);
  }
  return cell;
}

Outcome<std::shared_ptr<Workbook>> load_workbook_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path)) {
    return Failure(fmt::format("Cannot open '{}': no such file", path));
  }
  // Parse errors set the discarded state rather than throwing.
  const auto json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded()) return Failure(fmt::format("Cannot open '{}': not valid JSON", path));
  // workbook_from_json uses at() and get(), which throw nlohmann exceptions on missing keys or
  // wrong types. Those are reported as load failures.
  try {
    auto workbook = workbook_from_json(json);
    if (!workbook) return Failure(fmt::format("Cannot open '{}': {}", path, workbook.error()));
    (*workbook)->path = path;
    (*workbook)->name = std::filesystem::path(path).filename().string();
    return workbook;
  } catch (const nlohmann::json::exception& e) {
    return Failure(fmt::format("Cannot open '{}': {}", path, e.what()));
  }
}

Outcome<void> save_workbook_file(const Workbook& workbook, const std::string& path) {
  nlohmann::json sheets = nlohmann::json::array();
  for (const auto& sheet : workbook.sheets) {
    nlohmann::json cells = nlohmann::json::array();
    // Each value is always written; formula and number format are written only when they differ
    // from the defaults that workbook_from_json fills in.
    for (const auto& [key, cell] : sheet->cells) {
      nlohmann::json cell_json = {{"cell", format_cell_address(key.first, key.second)},
                                  {"value", value_to_json(cell.value)}};
      if (!cell.formula.empty()) cell_json["formula"] = cell.formula;
      if (cell.number_format != "General") cell_json["number_format"] = cell.number_format;
      cells.push_back(std::move(cell_json));
    }
    sheets.push_back({{"name", sheet->name},
                      {"cells", std::move(cells)},
                      {"row_heights", sizes_to_json(sheet->row_heights)},
                      {"column_widths", sizes_to_json(sheet->column_widths)}});
  }
  nlohmann::json names = nlohmann::json::array();
  for (const auto& name : workbook.names) {
    names.push_back({{"name", name.name}, {"refers_to", name.refers_to}});
  }
  const nlohmann::json json = {
      {"kelvo_standin_workbook", 1}, {"sheets", std::move(sheets)}, {"names", std::move(names)}};
  // An existing file is truncated and replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Failure(fmt::format("Cannot save '{}': the file cannot be written", path));
  out << json.dump(1) << '\n';
  // The flush check catches write errors that opening the file cannot show.
  if (!out.flush()) return Failure(fmt::format("Cannot save '{}': the write failed", path));
  return {};
}

}  // namespace kelvo::excel_standin
