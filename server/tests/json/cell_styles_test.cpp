/*
 * Checks the JSON readers, writers and schema generator for cell-style patches and the
 * set_cell_styles request. Most tests are ReadCase tables run by expect_cases. Each row names a
 * read_then_write instantiation and an input text. Its expected text is either "ok " followed by
 * the compact rewrite of what was read, or the exact error message. The writer tests build values
 * in C++ and compare their compact JSON, so key order and number spelling are part of every
 * expectation. Enumeration names are checked to read into consecutive enumerator values and write
 * back unchanged, and the generated input schema is compared with a golden string, including the
 * order of its $defs.
 */
#include <gtest/gtest.h>

#include "lib/cell_styles_schema/codec.hpp"
#include "mcp/server/cell_style_request_codecs.hpp"
#include "read_cases.hpp"

namespace {

using namespace kelvo;
using kelvo::json::Value;
using kelvo::mcp::server::SetCellStylesRequest;
using kelvo::mcp::server::SetCellStylesUpdate;

using kelvo::json::testing::expect_cases;
using kelvo::json::testing::read_then_write;
using kelvo::json::testing::ReadCase;

// Each alias is a pointer to one read_then_write instantiation that fixes the type being read. The
// tables pass it as a case's reader, and SecondSpellingsAreWrittenUnderTheirOwnNames calls the
// template directly, getting the same kind of result text.
constexpr auto style = read_then_write<CellStylePatch>;
constexpr auto color = read_then_write<ColorSpec>;
constexpr auto fill = read_then_write<FillSpec>;
constexpr auto side = read_then_write<BorderSideSpec>;
constexpr auto update = read_then_write<SetCellStylesUpdate>;
constexpr auto request = read_then_write<SetCellStylesRequest>;

// Expected-name list shared by two BorderStyle error messages. Its order is also the order
// EveryNameRoundTrips checks, so both must change together.
constexpr std::string_view border_styles =
    "`none`, `thin`, `medium`, `dashed`, `dotted`, `thick`, `double`, `hair`, `mediumDashed`, `dashDot`, "
    "`mediumDashDot`, `dashDotDot`, `mediumDashDotDot`, `slantDashDot`";

// A Patch member is either Clear, given as the string or as the single-key map {"Clear":null}, or
// {"Set":value}. A missing or null member means no change and disappears on write, so
// {"font":null} reads back as {}. Tags are case sensitive, a map must hold exactly one key, and a
// bare "Set" fails because Set carries a payload. An empty string under Set is kept, distinct from
// Clear.
TEST(CellStyleReaders, PatchForms) {
  // Group patches nest: font, fill, border and alignment take a record under Set whose members are
  // patches again, and the writer emits members in declaration order, so bold given before size
  // comes back after it. Numbers keep their declared types. size reads integers as f64 and writes
  // 11.0. indent and reading_order take u32, so 4294967295 passes while -1, 2.0 and 1.0 fail.
  // text_rotation as i32 rejects 2147483648, one past its maximum.
  const ReadCase cases[] = {
      {style, R"({})", "ok {}"},
      {style, R"({"font":null})", "ok {}"},
      {style, R"({"format_string":"Clear"})", R"(ok {"format_string":"Clear"})"},
      {style, R"({"format_string":{"Clear":null}})", R"(ok {"format_string":"Clear"})"},
      {style, R"({"format_string":{"Set":"0.00%"}})", R"(ok {"format_string":{"Set":"0.00%"}})"},
      {style, R"({"format_string":{"Set":""}})", R"(ok {"format_string":{"Set":""}})"},
      {style, R"({"format_string":"Set"})", "invalid type: unit variant, expected newtype variant"},
      {style, R"({"format_string":"0.00%"})", "unknown variant `0.00%`, expected `Clear` or `Set`"},
      {style, R"({"format_string":"clear"})", "unknown variant `clear`, expected `Clear` or `Set`"},
      {style, R"({"format_string":{"set":"x"}})", "unknown variant `set`, expected `Clear` or `Set`"},
      {style, R"({"format_string":{"Clear":false}})", "invalid type: boolean `false`, expected unit"},
      {style, R"({"format_string":{"Clear":{}}})", "invalid type: map, expected unit"},
      {style, R"({"format_string":{"Set":"x","Clear":null}})", "invalid value: map, expected map with a single key"},
      {style, R"({"format_string":{}})", "invalid value: map, expected map with a single key"},
      {style, R"({"format_string":1})", "invalid type: integer `1`, expected string or map"},
      {style, R"({"format_string":["Clear"]})", "invalid type: sequence, expected string or map"},
      {style, R"({"format_string":{"Set":null}})", "invalid type: null, expected a string"},
      // Set of a group holds a patch record, whose members are patches again.
      {style, R"({"font":{"Set":{"bold":{"Set":true},"size":{"Set":11}}}})",
       R"(ok {"font":{"Set":{"size":{"Set":11.0},"bold":{"Set":true}}}})"},
      {style, R"({"font":{"Set":{"bold":true}}})", "invalid type: boolean `true`, expected string or map"},
      {style, R"({"font":{"Set":{"bold":{"Set":null}}}})", "invalid type: null, expected a boolean"},
      {style, R"({"font":{"Set":{"size":{"Set":true}}}})", "invalid type: boolean `true`, expected f64"},
      {style, R"({"font":{"Set":null}})", "invalid type: null, expected struct FontPatch"},
      {style, R"({"font":{"Set":{"colour":"Clear"}}})",
       "unknown field `colour`, expected one of `name`, `size`, `bold`, `italic`, `underline`, `strikethrough`, `color`"},
      {style, R"({"number_format":"Clear"})",
       "unknown field `number_format`, expected one of `format_string`, `font`, `fill`, `border`, `alignment`"},
      {style, R"({"alignment":{"Set":{"wrap":"Clear"}}})",
       "unknown field `wrap`, expected one of `horizontal`, `vertical`, `wrap_text`, `indent`, `shrink_to_fit`, "
       "`text_rotation`, `reading_order`"},
      {style, R"({"border":{"Set":{"inside":"Clear"}}})",
       "unknown field `inside`, expected one of `left`, `right`, `top`, `bottom`"},
      {style, R"({"alignment":{"Set":{"indent":{"Set":-1}}}})", "invalid value: integer `-1`, expected u32"},
      {style, R"({"alignment":{"Set":{"indent":{"Set":2.0}}}})", "invalid type: floating point `2.0`, expected u32"},
      {style, R"({"alignment":{"Set":{"indent":{"Set":4294967295},"text_rotation":{"Set":-90}}}})",
       R"(ok {"alignment":{"Set":{"indent":{"Set":4294967295},"text_rotation":{"Set":-90}}}})"},
      {style, R"({"alignment":{"Set":{"text_rotation":{"Set":2147483648}}}})",
       "invalid value: integer `2147483648`, expected i32"},
      {style, R"({"alignment":{"Set":{"reading_order":{"Set":1.0}}}})",
       "invalid type: floating point `1.0`, expected u32"},
      // Set of the fill None differs from Clear; a fill without its Set is an unknown patch name.
      {style, R"({"fill":{"Set":"None"}})", R"(ok {"fill":{"Set":"None"}})"},
      {style, R"({"fill":"Clear"})", R"(ok {"fill":"Clear"})"},
      {style, R"({"fill":{"Solid":{"foreground":"Auto"}}})", "unknown variant `Solid`, expected `Clear` or `Set`"},
      {style, R"({"font":{"Set":{"underline":{"Set":"none"}}}})", R"(ok {"font":{"Set":{"underline":{"Set":"none"}}}})"},
      {style, R"({"font":{"Set":{"underline":"Clear"}}})", R"(ok {"font":{"Set":{"underline":"Clear"}}})"},
      // Patch records take arrays of any length up to their member count.
      {style, R"([{"Set":"0.0"}])", R"(ok {"format_string":{"Set":"0.0"}})"},
      {style, R"([null,"Clear"])", R"(ok {"font":"Clear"})"},
      {style, R"([null,null,null,null,null,null])", "invalid length 6, expected fewer elements in array"},
      {style, R"("x")", "invalid type: string \"x\", expected struct CellStylePatch"},
      {style, R"({"font":{"Set":[{"Set":"Arial"},{"Set":10}]}})",
       R"(ok {"font":{"Set":{"name":{"Set":"Arial"},"size":{"Set":10.0}}}})"},
      {style, R"({"font":{"Set":[null,null,null,null,null,null,null,null]}})",
       "invalid length 8, expected fewer elements in array"},
      {style, R"({"font":{"Set":[]}})", R"(ok {"font":{"Set":{}}})"},
      {style, R"({"border":{"Set":[null,null,null,{"Set":["thick"]},null]}})",
       "invalid length 5, expected fewer elements in array"},
  };
  // Records also read from arrays by position, with up to as many elements as members.
  // CellStylePatch has five members, so six nulls fail; FontPatch has seven, so eight fail;
  // BorderPatch has four, so five fail; [] yields an empty record. In [null,"Clear"] the second
  // slot is font, giving a font Clear. Unknown-field errors list members in the same order the
  // writer uses.
  expect_cases(cases);
}

// A ColorSpec is a single-key map or the bare string Auto, which also reads as {"Auto":null}. Rgb,
// Argb and Indexed need a value and Theme needs an object, which is why their bare names fail with
// different messages. Argb reads exactly like Rgb and is written back as Rgb. Unknown tags,
// including a lowercase rgb, list the choices as Argb, Rgb, Theme, Indexed, Auto.
TEST(CellStyleReaders, ColorSpecAndRgbArray) {
  // The Rgb payload is an RgbArray record with one member, items, holding exactly three u8 values.
  // Two or zero items report the wanted length 3, four report too many, and 300, -1 and 1.5 fail
  // as u8. Its array form wraps items once more, so [[1,2,3]] works and [255,0,0] fails on its
  // first element. RgbArray rejects unknown fields such as rgb, unlike the Theme payload.
  const ReadCase cases[] = {
      {color, R"("Auto")", R"(ok "Auto")"},
      {color, R"({"Auto":null})", R"(ok "Auto")"},
      {color, R"({"Auto":0})", "invalid type: integer `0`, expected unit"},
      {color, R"("Rgb")", "invalid type: unit variant, expected newtype variant"},
      {color, R"("Argb")", "invalid type: unit variant, expected newtype variant"},
      {color, R"("Indexed")", "invalid type: unit variant, expected newtype variant"},
      {color, R"("Theme")", "invalid type: unit variant, expected struct variant"},
      {color, R"("Red")", "unknown variant `Red`, expected one of `Argb`, `Rgb`, `Theme`, `Indexed`, `Auto`"},
      {color, R"({"rgb":{"items":[1,2,3]}})", "unknown variant `rgb`, expected one of `Argb`, `Rgb`, `Theme`, `Indexed`, `Auto`"},
      // Rgb in object and array form; Argb is Rgb under a second name.
      {color, R"({"Rgb":{"items":[1,2,3]}})", R"(ok {"Rgb":{"items":[1,2,3]}})"},
      {color, R"({"Rgb":[[1,2,3]]})", R"(ok {"Rgb":{"items":[1,2,3]}})"},
      {color, R"({"Argb":{"items":[0,128,255]}})", R"(ok {"Rgb":{"items":[0,128,255]}})"},
      {color, R"({"Argb":[[0,128,255]]})", R"(ok {"Rgb":{"items":[0,128,255]}})"},
      {color, R"({"Rgb":[255,0,0]})", "invalid type: integer `255`, expected an array of length 3"},
      {color, R"({"Rgb":{"items":[1,2]}})", "invalid length 2, expected an array of length 3"},
      {color, R"({"Rgb":{"items":[]}})", "invalid length 0, expected an array of length 3"},
      {color, R"({"Rgb":{"items":[1,2,3,4]}})", "invalid length 4, expected fewer elements in array"},
      {color, R"({"Rgb":{"items":[300,0,0]}})", "invalid value: integer `300`, expected u8"},
      {color, R"({"Rgb":{"items":[0,-1,0]}})", "invalid value: integer `-1`, expected u8"},
      {color, R"({"Rgb":{"items":[0,0,1.5]}})", "invalid type: floating point `1.5`, expected u8"},
      {color, R"({"Rgb":{"items":"red"}})", "invalid type: string \"red\", expected an array of length 3"},
      {color, R"({"Rgb":{"rgb":[1,2,3]}})", "unknown field `rgb`, expected `items`"},
      {color, R"({"Rgb":{}})", "missing field `items`"},
      {color, R"({"Rgb":[]})", "invalid length 0, expected struct RgbArray with 1 element"},
      {color, R"({"Rgb":[[1,2,3],null]})", "invalid length 2, expected fewer elements in array"},
      {color, R"({"Rgb":7})", "invalid type: integer `7`, expected struct RgbArray"},
      {color, R"({"Rgb":null})", "invalid type: null, expected struct RgbArray"},
      // Theme: an object payload whose unknown keys are skipped.
      {color, R"({"Theme":{"theme":4}})", R"(ok {"Theme":{"theme":4}})"},
      {color, R"({"Theme":{"theme":4,"tint":-0.25}})", R"(ok {"Theme":{"theme":4,"tint":-0.25}})"},
      {color, R"({"Theme":{"shade":[1],"tint":1,"theme":4}})", R"(ok {"Theme":{"theme":4,"tint":1.0}})"},
      {color, R"({"Theme":{"theme":4,"tint":null}})", R"(ok {"Theme":{"theme":4}})"},
      {color, R"({"Theme":{"tint":0.5}})", "missing field `theme`"},
      {color, R"({"Theme":{"theme":null}})", "invalid type: null, expected u8"},
      {color, R"({"Theme":{"theme":256}})", "invalid value: integer `256`, expected u8"},
      {color, R"({"Theme":{"theme":1,"tint":"x"}})", "invalid type: string \"x\", expected f64"},
      {color, R"({"Theme":[4,-0.25]})", "invalid type: sequence, expected struct variant"},
      {color, R"({"Theme":null})", "invalid type: null, expected struct variant"},
      {color, R"({"Indexed":3})", R"(ok {"Indexed":3})"},
      {color, R"({"Indexed":-1})", "invalid value: integer `-1`, expected u32"},
      {color, R"({"Indexed":"3"})", "invalid type: string \"3\", expected u32"},
      {color, R"({})", "invalid value: map, expected map with a single key"},
      {color, R"({"Auto":null,"Indexed":1})", "invalid value: map, expected map with a single key"},
      {color, R"(null)", "invalid type: null, expected string or map"},
      {color, R"([1,2,3])", "invalid type: sequence, expected string or map"},
  };
  // Theme skips unknown keys such as shade, writes an integer tint as 1.0 and drops a null tint.
  // theme itself is required, must fit in u8, and only the object form is accepted. Indexed takes
  // a u32, so -1 and the string "3" both fail, and an empty map or two tags break the single-key
  // rule.
  expect_cases(cases);
}

// FillSpec has the unit variant None and the struct variants Solid and Pattern, so a bare Solid or
// Pattern fails, and their payloads must be objects, never null or arrays. Both payloads skip
// unknown keys such as note and x. Pattern writes pattern, foreground, background in that order
// whatever the input order, and its pattern name may also be a single-key map with null, as in
// {"gray16":null}.
TEST(CellStyleReaders, FillSpec) {
  // Missing foreground in Solid and missing pattern in Pattern fail. A null foreground fails in
  // Solid but is dropped on write in Pattern. Pattern names are case sensitive, so Checker is
  // rejected with the full list of names.
  const ReadCase cases[] = {
      {fill, R"("None")", R"(ok "None")"},
      {fill, R"({"None":null})", R"(ok "None")"},
      {fill, R"({"None":{}})", "invalid type: map, expected unit"},
      {fill, R"("Solid")", "invalid type: unit variant, expected struct variant"},
      {fill, R"("Pattern")", "invalid type: unit variant, expected struct variant"},
      {fill, R"("Gradient")", "unknown variant `Gradient`, expected one of `None`, `Solid`, `Pattern`"},
      {fill, R"({"solid":{}})", "unknown variant `solid`, expected one of `None`, `Solid`, `Pattern`"},
      {fill, R"({"Solid":{}})", "missing field `foreground`"},
      {fill, R"({"Solid":{"foreground":null}})", "invalid type: null, expected string or map"},
      {fill, R"({"Solid":{"foreground":"Auto","note":1}})", R"(ok {"Solid":{"foreground":"Auto"}})"},
      {fill, R"({"Solid":{"foreground":{"Argb":[[9,8,7]]}}})", R"(ok {"Solid":{"foreground":{"Rgb":{"items":[9,8,7]}}}})"},
      {fill, R"({"Solid":null})", "invalid type: null, expected struct variant"},
      {fill, R"({"Solid":[{"Indexed":1}]})", "invalid type: sequence, expected struct variant"},
      {fill, R"({"Pattern":{"pattern":"gray50"}})", R"(ok {"Pattern":{"pattern":"gray50"}})"},
      {fill, R"({"Pattern":{"background":{"Indexed":2},"foreground":null,"x":0,"pattern":"gray8"}})",
       R"(ok {"Pattern":{"pattern":"gray8","background":{"Indexed":2}}})"},
      {fill, R"({"Pattern":{"pattern":{"gray16":null},"foreground":"Auto","background":{"Theme":{"theme":2}}}})",
       R"(ok {"Pattern":{"pattern":"gray16","foreground":"Auto","background":{"Theme":{"theme":2}}}})"},
      {fill, R"({"Pattern":{"foreground":"Auto"}})", "missing field `pattern`"},
      {fill, R"({"Pattern":{"pattern":null}})", "invalid type: null, expected string or map"},
      {fill, R"({"Pattern":{"pattern":"Checker"}})",
       "unknown variant `Checker`, expected one of `gray50`, `gray75`, `gray25`, `horizontal`, `vertical`, `down`, "
       "`up`, `checker`, `semiGray75`, `lightHorizontal`, `lightVertical`, `lightDown`, `lightUp`, `grid`, "
       "`crissCross`, `gray16`, `gray8`, `linearGradient`, `rectangularGradient`"},
      {fill, R"({"Pattern":{"pattern":"grid","foreground":1}})", "invalid type: integer `1`, expected string or map"},
      {fill, R"({"None":null,"Solid":{}})", "invalid value: map, expected map with a single key"},
      {fill, R"(true)", "invalid type: boolean `true`, expected string or map"},
  };
  // An Argb spelling inside a nested foreground is still rewritten as Rgb, so the second spelling
  // is handled by ColorSpec wherever it appears.
  expect_cases(cases);
}

// A border side is a record with a required style and an optional color, and unlike the Theme,
// Solid and Pattern payloads it rejects unknown fields such as weight. It also reads from an array
// of one or two elements, style first, while a bare string is refused. The style name reads as a
// string or as a single-key map whose value is null; 1 or {} under the name are no unit value.
TEST(CellStyleReaders, BorderSideSpecForms) {
  const ReadCase cases[] = {
      {side, R"({"style":"thin"})", R"(ok {"style":"thin"})"},
      {side, R"({"style":{"thin":null}})", R"(ok {"style":"thin"})"},
      {side, R"({"color":{"Indexed":5},"style":"dashDot"})", R"(ok {"style":"dashDot","color":{"Indexed":5}})"},
      {side, R"({"style":"thin","color":null})", R"(ok {"style":"thin"})"},
      {side, R"(["thin"])", R"(ok {"style":"thin"})"},
      {side, R"(["thick","Auto"])", R"(ok {"style":"thick","color":"Auto"})"},
      {side, R"([])", "invalid length 0, expected struct BorderSideSpec with 2 elements"},
      {side, R"(["thin","Auto",1])", "invalid length 3, expected fewer elements in array"},
      {side, R"([null])", "invalid type: null, expected string or map"},
      {side, R"({"color":"Auto"})", "missing field `style`"},
      {side, R"({"weight":1,"style":"thin"})", "unknown field `weight`, expected `style` or `color`"},
      {side, R"("thin")", "invalid type: string \"thin\", expected struct BorderSideSpec"},
      {side, R"({"style":{"thin":1}})", "invalid type: integer `1`, expected unit"},
      // Read straight from the arguments, an empty object is no unit value.
      {side, R"({"style":{"thin":{}}})", "invalid type: map, expected unit"},
      {side, R"({"style":null})", "invalid type: null, expected string or map"},
      {side, R"({"style":1})", "invalid type: integer `1`, expected string or map"},
      {side, R"({"style":{"thin":null,"thick":null}})", "invalid value: map, expected map with a single key"},
      {side, R"({"style":"solid"})", "unknown variant `solid`, expected one of " + std::string(border_styles)},
  };
  // A null color is dropped on write, and the rewrite puts style before color, as in the dashDot
  // case whose input lists color first.
  expect_cases(cases);
}

// Every name of every enumeration reads and writes back as itself, except the second
// spelling middle, which is written as center.
template <typename E>
void expect_round_trip(std::initializer_list<std::string_view> names) {
  // index counts the names, so each name's position in the list must equal its enumerator's
  // integer value; a name out of place fails the value check even if it reads and writes
  // correctly.
  std::size_t index = 0;
  for (const auto name : names) {
    // Each name is read as a bare JSON string, the form the writer produces; the single-key map
    // form is covered by the tables.
    const auto read = kelvo::json::from_json<E>(Value(std::string(name)));
    // A failed ASSERT returns from this helper only, so the calling test still runs the later
    // lists.
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(static_cast<std::size_t>(*read), index++) << name;
    // Writing must give back the same string, so a second spelling such as middle cannot appear in
    // these lists and is checked separately.
    EXPECT_EQ(kelvo::json::to_json(*read), Value(std::string(name)));
  }
}

// The lists fix the numbering as well as the names: BorderStyle runs from none at 0 to
// slantDashDot at 13, and center is 1 in both alignment enumerations.
TEST(StyleEnumerations, EveryNameRoundTrips) {
  expect_round_trip<BorderStyle>({"none", "thin", "medium", "dashed", "dotted", "thick", "double", "hair",
                                  "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot",
                                  "slantDashDot"});
  expect_round_trip<HorizontalAlignment>(
      {"left", "center", "right", "fill", "justify", "centerContinuous", "distributed", "general"});
  expect_round_trip<VerticalAlignment>({"top", "center", "bottom", "justify", "distributed"});
  expect_round_trip<RangeUnderlineStyle>({"none", "single", "double", "singleAccountant", "doubleAccountant"});
  expect_round_trip<PatternFillType>({"gray50", "gray75", "gray25", "horizontal", "vertical", "down", "up",
                                      "checker", "semiGray75", "lightHorizontal", "lightVertical", "lightDown",
                                      "lightUp", "grid", "crissCross", "gray16", "gray8", "linearGradient",
                                      "rectangularGradient"});
}

// middle is accepted only for vertical alignment, as a string or a single-key map, and is written
// back as center. Vertical's error list shows it after center, while horizontal alignment rejects
// it. Names are case sensitive, so Middle, Single and Thin fail, and a null under Set is rejected
// rather than treated as no change.
TEST(StyleEnumerations, SecondSpellingAndUnknownNames) {
  const ReadCase cases[] = {
      {style, R"({"alignment":{"Set":{"vertical":{"Set":"middle"}}}})",
       R"(ok {"alignment":{"Set":{"vertical":{"Set":"center"}}}})"},
      {style, R"({"alignment":{"Set":{"vertical":{"Set":{"middle":null}}}}})",
       R"(ok {"alignment":{"Set":{"vertical":{"Set":"center"}}}})"},
      {style, R"({"alignment":{"Set":{"vertical":{"Set":"Middle"}}}})",
       "unknown variant `Middle`, expected one of `top`, `center`, `middle`, `bottom`, `justify`, `distributed`"},
      {style, R"({"alignment":{"Set":{"horizontal":{"Set":"centerContinuous"}}}})",
       R"(ok {"alignment":{"Set":{"horizontal":{"Set":"centerContinuous"}}}})"},
      {style, R"({"alignment":{"Set":{"horizontal":{"Set":"middle"}}}})",
       "unknown variant `middle`, expected one of `left`, `center`, `right`, `fill`, `justify`, `centerContinuous`, "
       "`distributed`, `general`"},
      {style, R"({"font":{"Set":{"underline":{"Set":"Single"}}}})",
       "unknown variant `Single`, expected one of `none`, `single`, `double`, `singleAccountant`, `doubleAccountant`"},
      {style, R"({"font":{"Set":{"underline":{"Set":null}}}})", "invalid type: null, expected string or map"},
      {side, R"({"style":"Thin"})", "unknown variant `Thin`, expected one of " + std::string(border_styles)},
      {fill, R"({"Pattern":{"pattern":"solid"}})",
       "unknown variant `solid`, expected one of `gray50`, `gray75`, `gray25`, `horizontal`, `vertical`, `down`, "
       "`up`, `checker`, `semiGray75`, `lightHorizontal`, `lightVertical`, `lightDown`, `lightUp`, `grid`, "
       "`crissCross`, `gray16`, `gray8`, `linearGradient`, `rectangularGradient`"},
  };
  expect_cases(cases);
}

// Missing required members are reported one at a time in declaration order, so an empty object
// names workbook_name first. Unlike patch members, the optional session_id, updates and user_note
// are written as explicit nulls, and input key order does not matter because output follows
// declaration order. In array form the request needs all five positions: four fail with the exact
// count and six fail as too many.
TEST(CellStyleRequests, Readers) {
  // Updates are read in order, and the first bad one ends the read with its own message and no
  // position, so the third update's missing style is never reported. Within an update, cells is an
  // optional list of strings kept as given, duplicates included, while style is required and not
  // nullable; the array form needs both positions. A vertical middle deep inside an update is
  // still written as center.
  const ReadCase cases[] = {
      // Missing members in declaration order.
      {request, R"({})", "missing field `workbook_name`"},
      {request, R"({"sheet_name":"Sheet1"})", "missing field `workbook_name`"},
      {request, R"({"workbook_name":"Book1"})", "missing field `sheet_name`"},
      {request, R"({"workbook_name":"Book1","sheet_name":"Sheet1"})",
       R"(ok {"session_id":null,"workbook_name":"Book1","sheet_name":"Sheet1","updates":null,"user_note":null})"},
      {request, R"({"workbook_name":"Book1","sheet_name":"Sheet1","updates":null})",
       R"(ok {"session_id":null,"workbook_name":"Book1","sheet_name":"Sheet1","updates":null,"user_note":null})"},
      {request, R"({"user_note":"n","updates":[],"sheet_name":"Sheet1","workbook_name":"Book1","session_id":"session-1"})",
       R"(ok {"session_id":"session-1","workbook_name":"Book1","sheet_name":"Sheet1","updates":[],"user_note":"n"})"},
      {request, R"({"workbook_name":"Book1","sheet_name":"Sheet1","update":[]})",
       "unknown field `update`, expected one of `session_id`, `workbook_name`, `sheet_name`, `updates`, `user_note`"},
      {request, R"({"session_id":1,"workbook_name":"Book1","sheet_name":"Sheet1"})",
       "invalid type: integer `1`, expected a string"},
      {request, R"({"workbook_name":null,"sheet_name":"Sheet1"})", "invalid type: null, expected a string"},
      {request, R"({"workbook_name":"Book1","sheet_name":"Sheet1","updates":{}})", "invalid type: map, expected a sequence"},
      {request, R"([null,"Book1","Sheet1",null,null])",
       R"(ok {"session_id":null,"workbook_name":"Book1","sheet_name":"Sheet1","updates":null,"user_note":null})"},
      {request, R"([null,"Book1","Sheet1",null])",
       "invalid length 4, expected struct SetCellStylesRequest with 5 elements"},
      {request, R"([null,"Book1","Sheet1",null,null,null])", "invalid length 6, expected fewer elements in array"},
      {request, R"("Book1")", "invalid type: string \"Book1\", expected struct SetCellStylesRequest"},
      {request, R"({"workbook_name":"B","sheet_name":"S","updates":[{"style":{"alignment":{"Set":{"vertical":{"Set":"middle"}}}}}]})",
       R"(ok {"session_id":null,"workbook_name":"B","sheet_name":"S",)"
       R"("updates":[{"cells":null,"style":{"alignment":{"Set":{"vertical":{"Set":"center"}}}}}],"user_note":null})"},
      // The first update that fails ends the reading with its own message.
      {request,
       R"({"workbook_name":"B","sheet_name":"S","updates":[{"cells":["A1"],"style":{}},{"cells":["A2"],"style":{"font":{"Set":{"bold":{"Set":1}}}}},{"cells":["A3"]}]})",
       "invalid type: integer `1`, expected a boolean"},
      // An update.
      {update, R"({"cells":["A1","B2:C3","A1"],"style":{}})", R"(ok {"cells":["A1","B2:C3","A1"],"style":{}})"},
      {update, R"({"style":{"font":"Clear"}})", R"(ok {"cells":null,"style":{"font":"Clear"}})"},
      {update, R"({"cells":null,"style":{}})", R"(ok {"cells":null,"style":{}})"},
      {update, R"({"cells":["A1"]})", "missing field `style`"},
      {update, R"({"cells":"A1","style":{}})", "invalid type: string \"A1\", expected a sequence"},
      {update, R"({"cells":[1],"style":{}})", "invalid type: integer `1`, expected a string"},
      {update, R"({"cells":["A1"],"style":{},"range":"A1"})", "unknown field `range`, expected `cells` or `style`"},
      {update, R"({"cells":["A1"],"style":null})", "invalid type: null, expected struct CellStylePatch"},
      {update, R"([["A1"],{"font":"Clear"}])", R"(ok {"cells":["A1"],"style":{"font":"Clear"}})"},
      {update, R"([null,{}])", R"(ok {"cells":null,"style":{}})"},
      {update, R"([["A1"]])", "invalid length 1, expected struct SetCellStylesUpdate with 2 elements"},
      {update, R"([])", "invalid length 0, expected struct SetCellStylesUpdate with 2 elements"},
      {update, R"([null,{},1])", "invalid length 3, expected fewer elements in array"},
      {update, R"(1)", "invalid type: integer `1`, expected struct SetCellStylesUpdate"},
  };
  // The expected messages name the C++ structs, such as SetCellStylesUpdate, so renaming a type
  // changes these texts.
  expect_cases(cases);
}

// Builds a Patch holding value at variant index 1, the Set alternative. Index 0, std::monostate,
// is Clear, which is why the writer test gets "Clear" from a default-constructed Patch.
template <typename T>
Patch<T> set(T value) {
  return Patch<T>{std::variant<std::monostate, T>(std::in_place_index<1>, std::move(value))};
}

// Values are built member by member and their compact output is compared, pinning key order,
// number spelling and which members are omitted. An unset member is left out, while an engaged but
// default Patch, as for font.color and alignment.reading_order, is written as Clear.
TEST(CellStyleWriters, WrittenForms) {
  // RgbArray is written under the Rgb tag with its items.
  ColorSpec red{RgbArray{{255, 0, 0}}};
  // tint is left empty, so the written Theme holds only theme.
  ColorSpec theme{ColorSpec::Theme{.theme = 4, .tint = {}}};
  // A ColorSpec holding std::monostate is written as the bare string Auto.
  ColorSpec auto_color{std::monostate{}};

  // Members are assigned bold, color, size, yet written size, bold, color.
  FontPatch font;
  font.bold = set(true);
  font.color = Patch<ColorSpec>{};
  font.size = set(11.0);
  AlignmentPatch alignment;
  alignment.vertical = set(VerticalAlignment::Center);
  alignment.reading_order = Patch<std::uint32_t>{};
  CellStylePatch patch;
  patch.font = set(font);
  patch.fill = set(FillSpec{FillSpec::Solid{red}});
  patch.alignment = set(alignment);

  // The empty foreground is omitted, so the output holds pattern then background.
  FillSpec pattern{FillSpec::Pattern{.pattern = PatternFillType::LightUp, .foreground = {}, .background = theme}};
  BorderPatch border;
  // top is set before left but written after it.
  border.top = set(BorderSideSpec{.style = BorderStyle::Double, .color = {}});
  // A std::uint32_t selects the Indexed alternative of ColorSpec, written as {"Indexed":3}.
  border.left = set(BorderSideSpec{.style = BorderStyle::Hair, .color = ColorSpec{std::uint32_t{3}}});

  const std::pair<Value, std::string_view> cases[] = {
      {json::to_json(CellStylePatch{}), "{}"},
      {json::to_json(patch),
       R"({"font":{"Set":{"size":{"Set":11.0},"bold":{"Set":true},"color":"Clear"}},)"
       R"("fill":{"Set":{"Solid":{"foreground":{"Rgb":{"items":[255,0,0]}}}}},)"
       R"("alignment":{"Set":{"vertical":{"Set":"center"},"reading_order":"Clear"}}})"},
      {json::to_json(theme), R"({"Theme":{"theme":4}})"},
      {json::to_json(auto_color), R"("Auto")"},
      {json::to_json(FillSpec{}), R"("None")"},
      {json::to_json(pattern), R"({"Pattern":{"pattern":"lightUp","background":{"Theme":{"theme":4}}}})"},
      {json::to_json(border),
       R"({"left":{"Set":{"style":"hair","color":{"Indexed":3}}},"top":{"Set":{"style":"double"}}})"},
      {json::to_json(SetCellStylesUpdate{}), R"({"cells":null,"style":{}})"},
      {json::to_json(SetCellStylesRequest{.session_id = {},
                                          .workbook_name = "Book1",
                                          .sheet_name = "Sheet1",
                                          .updates = {},
                                          .user_note = {}}),
       R"({"session_id":null,"workbook_name":"Book1","sheet_name":"Sheet1","updates":null,"user_note":null})"},
  };
  // Each written Value is compared as compact text, so no whitespace appears in the expectations.
  for (const auto& [written, expected] : cases) {
    EXPECT_EQ(json::to_compact(written), expected);
  }
}

// Reading then writing normalises both second spellings, Argb to Rgb and middle to center, and
// reorders font members to bold, color. The top-level members come out as font, fill, alignment
// although fill was given first.
TEST(CellStyleWriters, SecondSpellingsAreWrittenUnderTheirOwnNames) {
  EXPECT_EQ(read_then_write<CellStylePatch>(
                R"({"fill":{"Set":{"Solid":{"foreground":{"Argb":{"items":[255,0,0]}}}}},)"
                R"("font":{"Set":{"color":"Clear","bold":{"Set":true}}},"alignment":{"Set":{"vertical":{"Set":"middle"}}}})"),
            R"(ok {"font":{"Set":{"bold":{"Set":true},"color":"Clear"}},)"
            R"("fill":{"Set":{"Solid":{"foreground":{"Rgb":{"items":[255,0,0]}}}}},)"
            R"("alignment":{"Set":{"vertical":{"Set":"center"}}}})");
}

// The set_cell_styles input schema, one definition a line, written out from the published
// shapes: first-reference order of "$defs", numbered Patch names, nullable rewrite forms.
constexpr std::string_view set_cell_styles_schema =
    R"({"type":"object","additionalProperties":false,"properties":{)"
    R"("session_id":{"type":"string","nullable":true},)"
    R"("workbook_name":{"type":"string"},)"
    R"("sheet_name":{"type":"string"},)"
    R"("updates":{"type":"array","items":{"$ref":"#/$defs/SetCellStylesUpdate"},"nullable":true},)"
    R"("user_note":{"type":"string","nullable":true}},)"
    R"("required":["workbook_name","sheet_name"],)"
    R"("title":"SetCellStylesRequest",)"
    R"("$schema":"https://json-schema.org/draft/2020-12/schema",)"
    R"("$defs":{)"
    R"("SetCellStylesUpdate":{"type":"object","additionalProperties":false,"properties":{"cells":{"type":"array","items":{"type":"string"},"nullable":true},"style":{"$ref":"#/$defs/CellStylePatch"}},"required":["style"]},)"
    R"("CellStylePatch":{"type":"object","additionalProperties":false,"properties":{"format_string":{"anyOf":[{"$ref":"#/$defs/Patch"},{"const":null,"nullable":true}]},"font":{"anyOf":[{"$ref":"#/$defs/Patch2"},{"const":null,"nullable":true}]},"fill":{"anyOf":[{"$ref":"#/$defs/Patch7"},{"const":null,"nullable":true}]},"border":{"anyOf":[{"$ref":"#/$defs/Patch8"},{"const":null,"nullable":true}]},"alignment":{"anyOf":[{"$ref":"#/$defs/Patch10"},{"const":null,"nullable":true}]}}},)"
    R"("Patch":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"type":"string"}},"required":["Set"],"additionalProperties":false}]},)"
    R"("Patch2":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"$ref":"#/$defs/FontPatch"}},"required":["Set"],"additionalProperties":false}]},)"
    R"("FontPatch":{"type":"object","additionalProperties":false,"properties":{"name":{"anyOf":[{"$ref":"#/$defs/Patch"},{"const":null,"nullable":true}]},"size":{"anyOf":[{"$ref":"#/$defs/Patch3"},{"const":null,"nullable":true}]},"bold":{"anyOf":[{"$ref":"#/$defs/Patch4"},{"const":null,"nullable":true}]},"italic":{"anyOf":[{"$ref":"#/$defs/Patch4"},{"const":null,"nullable":true}]},"underline":{"anyOf":[{"$ref":"#/$defs/Patch5"},{"const":null,"nullable":true}]},"strikethrough":{"anyOf":[{"$ref":"#/$defs/Patch4"},{"const":null,"nullable":true}]},"color":{"anyOf":[{"$ref":"#/$defs/Patch6"},{"const":null,"nullable":true}]}}},)"
    R"("Patch3":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"type":"number","format":"double"}},"required":["Set"],"additionalProperties":false}]},)"
    R"("Patch4":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"type":"boolean"}},"required":["Set"],"additionalProperties":false}]},)"
    R"("Patch5":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"$ref":"#/$defs/RangeUnderlineStyle"}},"required":["Set"],"additionalProperties":false}]},)"
    R"("RangeUnderlineStyle":{"type":"string","enum":["none","single","double","singleAccountant","doubleAccountant"]},)"
    R"("Patch6":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"$ref":"#/$defs/ColorSpec"}},"required":["Set"],"additionalProperties":false}]},)"
    R"("ColorSpec":{"oneOf":[{"type":"string","enum":["Auto"]},{"type":"object","properties":{"Rgb":{"$ref":"#/$defs/RgbArray"}},"required":["Rgb"],"additionalProperties":false},{"type":"object","properties":{"Theme":{"type":"object","properties":{"theme":{"type":"integer","format":"uint8","minimum":0,"maximum":255},"tint":{"type":"number","format":"double","nullable":true}},"required":["theme"]}},"required":["Theme"],"additionalProperties":false},{"type":"object","properties":{"Indexed":{"type":"integer","format":"uint32","minimum":0}},"required":["Indexed"],"additionalProperties":false}]},)"
    R"("RgbArray":{"type":"object","additionalProperties":false,"properties":{"items":{"type":"array","items":{"type":"integer","format":"uint8","minimum":0,"maximum":255},"minItems":3,"maxItems":3}},"required":["items"]},)"
    R"("Patch7":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"$ref":"#/$defs/FillSpec"}},"required":["Set"],"additionalProperties":false}]},)"
    R"("FillSpec":{"oneOf":[{"type":"string","enum":["None"]},{"type":"object","properties":{"Solid":{"type":"object","properties":{"foreground":{"$ref":"#/$defs/ColorSpec"}},"required":["foreground"]}},"required":["Solid"],"additionalProperties":false},{"type":"object","properties":{"Pattern":{"type":"object","properties":{"pattern":{"$ref":"#/$defs/PatternFillType"},"foreground":{"anyOf":[{"$ref":"#/$defs/ColorSpec"},{"const":null,"nullable":true}]},"background":{"anyOf":[{"$ref":"#/$defs/ColorSpec"},{"const":null,"nullable":true}]}},"required":["pattern"]}},"required":["Pattern"],"additionalProperties":false}]},)"
    R"("PatternFillType":{"type":"string","enum":["gray50","gray75","gray25","horizontal","vertical","down","up","checker","semiGray75","lightHorizontal","lightVertical","lightDown","lightUp","grid","crissCross","gray16","gray8","linearGradient","rectangularGradient"]},)"
    R"("Patch8":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"$ref":"#/$defs/BorderPatch"}},"required":["Set"],"additionalProperties":false}]},)"
    R"("BorderPatch":{"type":"object","additionalProperties":false,"properties":{"left":{"anyOf":[{"$ref":"#/$defs/Patch9"},{"const":null,"nullable":true}]},"right":{"anyOf":[{"$ref":"#/$defs/Patch9"},{"const":null,"nullable":true}]},"top":{"anyOf":[{"$ref":"#/$defs/Patch9"},{"const":null,"nullable":true}]},"bottom":{"anyOf":[{"$ref":"#/$defs/Patch9"},{"const":null,"nullable":true}]}}},)"
    R"("Patch9":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"$ref":"#/$defs/BorderSideSpec"}},"required":["Set"],"additionalProperties":false}]},)"
    R"("BorderSideSpec":{"type":"object","additionalProperties":false,"properties":{"style":{"$ref":"#/$defs/BorderStyle"},"color":{"anyOf":[{"$ref":"#/$defs/ColorSpec"},{"const":null,"nullable":true}]}},"required":["style"]},)"
    R"("BorderStyle":{"type":"string","enum":["none","thin","medium","dashed","dotted","thick","double","hair","mediumDashed","dashDot","mediumDashDot","dashDotDot","mediumDashDotDot","slantDashDot"]},)"
    R"("Patch10":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"$ref":"#/$defs/AlignmentPatch"}},"required":["Set"],"additionalProperties":false}]},)"
    R"("AlignmentPatch":{"type":"object","additionalProperties":false,"properties":{"horizontal":{"anyOf":[{"$ref":"#/$defs/Patch11"},{"const":null,"nullable":true}]},"vertical":{"anyOf":[{"$ref":"#/$defs/Patch12"},{"const":null,"nullable":true}]},"wrap_text":{"anyOf":[{"$ref":"#/$defs/Patch4"},{"const":null,"nullable":true}]},"indent":{"anyOf":[{"$ref":"#/$defs/Patch13"},{"const":null,"nullable":true}]},"shrink_to_fit":{"anyOf":[{"$ref":"#/$defs/Patch4"},{"const":null,"nullable":true}]},"text_rotation":{"anyOf":[{"$ref":"#/$defs/Patch14"},{"const":null,"nullable":true}]},"reading_order":{"anyOf":[{"$ref":"#/$defs/Patch13"},{"const":null,"nullable":true}]}}},)"
    R"("Patch11":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"$ref":"#/$defs/HorizontalAlignment"}},"required":["Set"],"additionalProperties":false}]},)"
    R"("HorizontalAlignment":{"type":"string","enum":["left","center","right","fill","justify","centerContinuous","distributed","general"]},)"
    R"("Patch12":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"$ref":"#/$defs/VerticalAlignment"}},"required":["Set"],"additionalProperties":false}]},)"
    R"("VerticalAlignment":{"type":"string","enum":["top","center","bottom","justify","distributed"]},)"
    R"("Patch13":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"type":"integer","format":"uint32","minimum":0}},"required":["Set"],"additionalProperties":false}]},)"
    R"("Patch14":{"oneOf":[{"type":"string","enum":["Clear"]},{"type":"object","properties":{"Set":{"type":"integer","format":"int32"}},"required":["Set"],"additionalProperties":false}]}}})";

// Compares the whole generated schema text, so any change in key order, naming or nullable forms
// breaks it. Each distinct Patch<T> gets one definition, named Patch for the first referenced and
// numbered from Patch2 after it, and is reused. bold, italic, strikethrough, wrap_text and
// shrink_to_fit all refer to Patch4, indent and reading_order to Patch13, and font name to Patch.
TEST(CellStyleSchemas, GoldenSetCellStylesRoot) {
  // The golden text shows the Theme, Solid and Pattern payloads without additionalProperties
  // false, matching the readers that skip unknown keys there. Argb and middle are absent, so
  // second spellings are accepted on read but not published.
  const Value root = json::root_schema<SetCellStylesRequest>();
  EXPECT_EQ(json::to_compact(root), set_cell_styles_schema);

  // Lists the $defs keys in iteration order, which must be first-reference order, depth first.
  // Each definition is followed by the new ones it references, as FontPatch leads to Patch3
  // through Patch6, with RangeUnderlineStyle after Patch5 and ColorSpec and RgbArray after Patch6.
  std::vector<std::string> names;
  for (const auto& [name, definition] : root["$defs"].items()) names.push_back(name);
  const std::vector<std::string> expected{
      "SetCellStylesUpdate", "CellStylePatch", "Patch", "Patch2", "FontPatch", "Patch3", "Patch4",
      "Patch5", "RangeUnderlineStyle", "Patch6", "ColorSpec", "RgbArray", "Patch7", "FillSpec",
      "PatternFillType", "Patch8", "BorderPatch", "Patch9", "BorderSideSpec", "BorderStyle", "Patch10",
      "AlignmentPatch", "Patch11", "HorizontalAlignment", "Patch12", "VerticalAlignment", "Patch13", "Patch14"};
  // All 28 definitions, none repeated.
  EXPECT_EQ(names, expected);
}

// Optional members are an anyOf whose second branch is {"const":null,"nullable":true}; this test
// pins const before nullable inside that branch.
TEST(CellStyleSchemas, NullBranchKeepsConstBeforeNullable) {
  const Value root = json::root_schema<SetCellStylesRequest>();
  // The color of BorderSideSpec is one such optional member; index 1 is the null branch after the
  // ColorSpec reference.
  const Value& branch = root["$defs"]["BorderSideSpec"]["properties"]["color"]["anyOf"][1];
  EXPECT_EQ(json::to_compact(branch), R"({"const":null,"nullable":true})");
  // Checks the key order held in the Value itself, not only in its compact text.
  EXPECT_EQ(branch.begin().key(), "const");
}

}  // namespace
