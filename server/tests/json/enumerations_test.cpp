/*
 * Tests the JSON codec's three enumeration shapes on small sample types: string enumerations with
 * an alias, internally tagged variants chosen by a "type" member, and untagged variants tried in
 * order. Each sample type gets a Codec specialization that declares its names, tags or fields. The
 * local read helper parses text, reads it through that codec under a ReadMode, and writes the
 * result back. Each case therefore compares either the written form or the reader's message. The
 * schema test checks the JSON Schema that each codec derives from the same declarations.
 */
#include <gtest/gtest.h>

#include "lib/json/codec.hpp"

// Sample enumerations in the three shapes, described apart from their plain types.
namespace sample {

// Vertical and Listed have the same enumerators; only Listed's codec declares a listed array, and
// that array changes its unknown-variant message.
enum class Vertical { top, center, bottom };
enum class Listed { top, center, bottom };

// from_sheet_name is declared with defaulted_field, so a null member reads, and the cases show it
// being dropped when the record is written.
struct Copy {
  std::string to_range;
  std::optional<std::string> from_sheet_name;
  std::string from_range;
};
struct Seed {
  std::string to_range;
  std::vector<std::string> rows;
};
struct Clear {
  std::string to_range;
};
// The alternatives line up by index with the tags in the codec: 0 copy, 1 seed, 2 clear. A
// buffered read maps an integer tag to the same index.
struct Operation {
  std::variant<Copy, Seed, Clear> data;
};

struct Values {
  std::vector<std::string> get_values;
};
struct Formulas {
  std::vector<std::string> get_formulas;
};
// Formulas comes first, so input that fits either alternative is read as Formulas.
struct Slice {
  std::variant<Formulas, Values> data;
};

// A number reads as the double alternative, so 2 is written back as 2.0; null lands on
// std::monostate.
struct Cell {
  std::variant<std::string, double, bool, std::monostate> data;
};

}  // namespace sample

namespace kelvo::json {

template <>
struct Codec<sample::Vertical> : StringEnumCodec<sample::Vertical> {
  static constexpr std::string_view name = "Vertical";
  static constexpr std::array<std::string_view, 3> names{"top", "center", "bottom"};
  // The alias lets "middle" read as center. Writing uses the names entry, so "middle" comes back
  // as "center".
  static constexpr std::array aliases{Alias<sample::Vertical>{"middle", sample::Vertical::center}};
};

template <>
struct Codec<sample::Listed> : StringEnumCodec<sample::Listed> {
  static constexpr std::string_view name = "Listed";
  static constexpr std::array<std::string_view, 3> names{"top", "center", "bottom"};
  static constexpr std::array aliases{Alias<sample::Listed>{"middle", sample::Listed::center}};
  // listed is what the unknown-variant message cites, alias included; the schema still enumerates
  // only names.
  static constexpr std::array<std::string_view, 4> listed{"top", "center", "middle", "bottom"};
};

template <>
struct Codec<sample::Copy> : RecordCodec<sample::Copy> {
  using R = sample::Copy;
  // variant_of names the enclosing enum. The array-form length messages use it, e.g. "struct
  // variant Operation::Copy with 3 elements".
  static constexpr RecordInfo info{.name = "Copy", .variant_of = "Operation"};
  // Field order sets the written member order and also the positional order when a Copy arrives as
  // an array after its tag.
  static constexpr std::tuple fields{field("to_range", &R::to_range),
                                     defaulted_field("from_sheet_name", &R::from_sheet_name),
                                     field("from_range", &R::from_range)};
};
template <>
struct Codec<sample::Seed> : RecordCodec<sample::Seed> {
  static constexpr RecordInfo info{.name = "Seed", .variant_of = "Operation"};
  static constexpr std::tuple fields{field("to_range", &sample::Seed::to_range), field("rows", &sample::Seed::rows)};
};
template <>
struct Codec<sample::Clear> : RecordCodec<sample::Clear> {
  static constexpr RecordInfo info{.name = "Clear", .variant_of = "Operation"};
  static constexpr std::tuple fields{field("to_range", &sample::Clear::to_range)};
};
template <>
struct Codec<sample::Operation> : InternallyTaggedCodec<sample::Operation> {
  static constexpr std::string_view name = "Operation";
  static constexpr auto variant = &sample::Operation::data;
  // The tag string at index i selects the variant alternative at index i.
  static constexpr std::array<std::string_view, 3> tags{"copy", "seed", "clear"};
};

template <>
struct Codec<sample::Values> : RecordCodec<sample::Values> {
  static constexpr RecordInfo info{.name = "Values"};
  static constexpr std::tuple fields{field("get_values", &sample::Values::get_values)};
};
template <>
struct Codec<sample::Formulas> : RecordCodec<sample::Formulas> {
  static constexpr RecordInfo info{.name = "Formulas"};
  static constexpr std::tuple fields{field("get_formulas", &sample::Formulas::get_formulas)};
};
template <>
struct Codec<sample::Slice> : UntaggedCodec<sample::Slice> {
  static constexpr std::string_view name = "Slice";
  // With no tags, the codec tries each alternative in variant order and takes the first that
  // reads. If none reads, it gives one generic message.
  static constexpr auto variant = &sample::Slice::data;
};
template <>
struct Codec<sample::Cell> : UntaggedCodec<sample::Cell> {
  static constexpr std::string_view name = "Cell";
  static constexpr auto variant = &sample::Cell::data;
};

}  // namespace kelvo::json

namespace {

using kelvo::json::ReadMode;
using kelvo::json::Value;

template <typename T>
std::string read(std::string_view text, ReadMode mode = {}) {
  // Value::parse runs first, so each case text must be well-formed JSON.
  auto r = kelvo::json::Codec<T>::read(Value::parse(text), mode);
  // Gives "ok " plus the compact rewrite, or the bare error text, so one expected string covers
  // both outcomes.
  return r ? "ok " + kelvo::json::to_compact(kelvo::json::Codec<T>::write(*r)) : r.error();
}

// Buffered mode accepts {} as a unit value and integer tags. Script mode reports null as "unit
// value" and demands string tags.
constexpr ReadMode buffered{.buffered = true};
constexpr ReadMode script{.script = true};

// A bare string or a single-key map with a null value both work. {"bottom":{}} reads only when
// buffered. An empty map or a map with two keys fails the single-key rule.
TEST(StringEnumeration, Forms) {
  const std::tuple<std::string_view, ReadMode, std::string_view> cases[] = {
      {R"("top")", {}, R"(ok "top")"},
      {R"("middle")", {}, R"(ok "center")"},
      {R"({"bottom":null})", {}, R"(ok "bottom")"},
      {R"({"bottom":{}})", buffered, R"(ok "bottom")"},
      {R"({"bottom":{}})", {}, "invalid type: map, expected unit"},
      {R"({"Top":1})", {}, "unknown variant `Top`, expected one of `top`, `center`, `bottom`"},
      {R"({"top":1})", {}, "invalid type: integer `1`, expected unit"},
      {R"({})", {}, "invalid value: map, expected map with a single key"},
      {R"({"top":null,"center":null})", {}, "invalid value: map, expected map with a single key"},
      {R"(1)", {}, "invalid type: integer `1`, expected string or map"},
  };
  for (const auto& [input, mode, expected] : cases) {
    EXPECT_EQ(read<sample::Vertical>(input, mode), expected) << input;
  }
}

// "Middle" fails because names match exactly, and the message lists all four listed spellings. The
// schema enum leaves the alias out.
TEST(StringEnumeration, ListedSecondSpellingsStandInTheMessage) {
  EXPECT_EQ(read<sample::Listed>(R"("Middle")"),
            "unknown variant `Middle`, expected one of `top`, `center`, `middle`, `bottom`");
  EXPECT_EQ(read<sample::Listed>(R"("middle")"), R"(ok "center")");
  kelvo::json::SchemaGenerator generator;
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::Codec<sample::Listed>::definition(generator)),
            R"({"type":"string","enum":["top","center","bottom"]})");
}

TEST(InternallyTagged, Forms) {
  // The tag may sit anywhere in the object and is written first. Under buffered, integer tag 2
  // picks clear, 3 is outside 0 <= i < 3, and -1 is not an identifier. In array form the tag comes
  // first and the fields follow in declaration order, so ["copy","A1",null,"B1"] fills to_range,
  // from_sheet_name and from_range.
  const std::tuple<std::string_view, ReadMode, std::string_view> cases[] = {
      {R"({"to_range":"A1","rows":["1"],"type":"seed"})", {}, R"(ok {"type":"seed","to_range":"A1","rows":["1"]})"},
      {R"({"type":"copy","to_range":"S:W","from_range":"N:R","from_sheet_name":null})", {},
       R"(ok {"type":"copy","to_range":"S:W","from_range":"N:R"})"},
      {R"({"to_range":"A1"})", {}, "missing field `type`"},
      {R"([])", {}, "missing field `type`"},
      {R"({"type":"Seed"})", {}, "unknown variant `Seed`, expected one of `copy`, `seed`, `clear`"},
      {R"({"type":"clear","to_range":"A1","rows":[]})", {}, "unknown field `rows`, expected `to_range`"},
      {R"({"rows":[[[]]],"type":7})", {}, "invalid type: integer `7`, expected variant identifier"},
      {R"({"type":2,"to_range":"A1"})", buffered, R"(ok {"type":"clear","to_range":"A1"})"},
      {R"({"type":3,"to_range":"A1"})", buffered, "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"type":-1,"to_range":"A1"})", buffered, "invalid type: integer `-1`, expected variant identifier"},
      {R"({"type":2,"to_range":"A1"})", script, "invalid type: integer `2`, expected a string"},
      {R"(["clear","A1"])", {}, R"(ok {"type":"clear","to_range":"A1"})"},
      {R"(["clear"])", {}, "invalid length 0, expected struct variant Operation::Clear with 1 element"},
      {R"(["clear","A1","B1"])", {}, "invalid length 2, expected 1 element in sequence"},
      {R"(["copy","A1"])", {}, "invalid length 2, expected struct variant Operation::Copy with 3 elements"},
      {R"(["copy","A1","Sheet2"])", {}, "invalid length 2, expected struct variant Operation::Copy with 3 elements"},
      {R"(["copy","A1",null,"B1"])", {}, R"(ok {"type":"copy","to_range":"A1","from_range":"B1"})"},
      {R"({"type":"clear","to_range":null})", script, "invalid type: unit value, expected a string"},
      {R"(null)", {}, "invalid type: null, expected internally tagged enum Operation"},
      {R"(null)", script, "invalid type: unit value, expected internally tagged enum Operation"},
  };
  for (const auto& [input, mode, expected] : cases) {
    EXPECT_EQ(read<sample::Operation>(input, mode), expected) << input;
  }
}

// Records reject unknown members and require their fields. The mixed-key object and [1] for
// strings therefore fail both alternatives. [["A1"]] reads positionally as Formulas because
// Formulas is tried first.
TEST(Untagged, TriesAlternativesInOrder) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"get_values":["A1"]})", R"(ok {"get_values":["A1"]})"},
      {R"([["A1"]])", R"(ok {"get_formulas":["A1"]})"},
      {R"({"get_values":["A1"],"get_formulas":[]})", "data did not match any variant of untagged enum Slice"},
      {R"({"get_values":[1]})", "data did not match any variant of untagged enum Slice"},
      {R"(null)", "data did not match any variant of untagged enum Slice"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(read<sample::Slice>(input), expected) << input;
  }
  // Each scalar reaches its own alternative: "" stays a string, 2 becomes 2.0, and null is written
  // back as null. An array matches no alternative.
  EXPECT_EQ(read<sample::Cell>(R"("")"), R"(ok "")");
  EXPECT_EQ(read<sample::Cell>("2"), "ok 2.0");
  EXPECT_EQ(read<sample::Cell>("false"), "ok false");
  EXPECT_EQ(read<sample::Cell>("null"), "ok null");
  EXPECT_EQ(read<sample::Cell>("[1]"), "data did not match any variant of untagged enum Cell");
}

TEST(EnumerationSchemas, Shapes) {
  kelvo::json::SchemaGenerator generator;
  // The enum schema lists only names, so the "middle" alias is absent.
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::Codec<sample::Vertical>::definition(generator)),
            R"({"type":"string","enum":["top","center","bottom"]})");
  // Each alternative's record is inlined with a const "type" property. That property is added last
  // to properties and first to required. Copy's defaulted field allows null and is not required.
  EXPECT_EQ(
      kelvo::json::to_compact(kelvo::json::Codec<sample::Operation>::definition(generator)),
      R"({"oneOf":[)"
      R"({"type":"object","additionalProperties":false,"properties":{"to_range":{"type":"string"},"from_sheet_name":{"type":["string","null"]},"from_range":{"type":"string"},"type":{"type":"string","const":"copy"}},"required":["type","to_range","from_range"]},)"
      R"({"type":"object","additionalProperties":false,"properties":{"to_range":{"type":"string"},"rows":{"type":"array","items":{"type":"string"}},"type":{"type":"string","const":"seed"}},"required":["type","to_range","rows"]},)"
      R"({"type":"object","additionalProperties":false,"properties":{"to_range":{"type":"string"},"type":{"type":"string","const":"clear"}},"required":["type","to_range"]}]})");
  // The untagged root puts $ref entries in variant order under anyOf and stores the records in
  // $defs.
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::root_schema<sample::Slice>()),
            R"({"anyOf":[{"$ref":"#/$defs/Formulas"},{"$ref":"#/$defs/Values"}],"title":"Slice",)"
            R"("$schema":"https://json-schema.org/draft/2020-12/schema","$defs":{)"
            R"("Formulas":{"type":"object","additionalProperties":false,"properties":{"get_formulas":{"type":"array","items":{"type":"string"}}},"required":["get_formulas"]},)"
            R"("Values":{"type":"object","additionalProperties":false,"properties":{"get_values":{"type":"array","items":{"type":"string"}}},"required":["get_values"]}}})");
}

}  // namespace
