/*
 * Tests externally tagged enumerations: a variant without data is written as its bare tag, and one
 * with data as a single-key object {tag: payload}. The sample Patch, Color and Fill types are
 * optional members of Holder. read_and_write reads a Holder and writes it back, so each case shows
 * the written form or a message prefixed with "error: ". Color accepts a second spelling. Theme
 * and Solid are struct variants that take only object payloads and skip unknown members. The
 * schema test shows how two Patch instances receive separate definition names.
 */
#include <gtest/gtest.h>

#include "lib/json/codec.hpp"

// Sample externally tagged enumerations: a two-way patch, a colour with a second spelling
// and a struct variant, and a fill whose data variants are all struct variants.
namespace sample {

template <typename V>
struct Patch {
  // std::monostate is the unit variant Clear and V is the data variant Set; they bind to the tags
  // by index.
  std::variant<std::monostate, V> data;  // Clear, Set
};

struct Rgb {
  // A fixed three-element array, which the schema turns into minItems and maxItems of 3.
  std::array<std::uint8_t, 3> items{};
};
struct Theme {
  // theme has a default, but the field declaration still makes it required: a Theme payload
  // without it fails with "missing field `theme`".
  std::uint8_t theme = 0;
  std::optional<double> tint;
};
struct Color {
  // The alternatives follow the tags' order; std::monostate is the unit variant Auto.
  std::variant<Rgb, Theme, std::uint32_t, std::monostate> data;  // Rgb, Theme, Indexed, Auto
};

struct Solid {
  Color foreground;
};
struct Fill {
  std::variant<std::monostate, Solid> data;  // None, Solid
};

struct Holder {
  // Patch<Color> and Patch<bool> both use the codec name "Patch", which is why the schema has to
  // tell them apart.
  std::optional<Patch<Color>> color;
  std::optional<Patch<bool>> bold;
  std::optional<Patch<bool>> italic;
  std::optional<Fill> fill;
};

}  // namespace sample

namespace kelvo::json {

template <typename V>
struct Codec<sample::Patch<V>> : ExternallyTaggedCodec<sample::Patch<V>> {
  static constexpr std::string_view name = "Patch";
  static constexpr auto variant = &sample::Patch<V>::data;
  static constexpr std::array<std::string_view, 2> tags{"Clear", "Set"};
};

template <>
struct Codec<sample::Rgb> : RecordCodec<sample::Rgb> {
  static constexpr RecordInfo info{.name = "Rgb"};
  // A record can also come as an array of its fields. [[1,2,3]] is therefore the positional Rgb,
  // while [255,0,0] fails because 255 is not the items array.
  static constexpr std::tuple fields{field("items", &sample::Rgb::items)};
};
template <>
struct Codec<sample::Theme> : RecordCodec<sample::Theme> {
  // Because denies_unknown_fields is false, members such as "note" are skipped. As a variant_of
  // Color struct variant, Theme rejects sequence and null payloads, and its schema is inlined
  // without additionalProperties.
  static constexpr RecordInfo info{.name = "Theme", .variant_of = "Color", .denies_unknown_fields = false};
  static constexpr std::tuple fields{field("theme", &sample::Theme::theme), field("tint", &sample::Theme::tint)};
};
template <>
struct Codec<sample::Color> : ExternallyTaggedCodec<sample::Color> {
  static constexpr std::string_view name = "Color";
  static constexpr auto variant = &sample::Color::data;
  static constexpr std::array<std::string_view, 4> tags{"Rgb", "Theme", "Indexed", "Auto"};
  // accepted maps each spelling to a variant index; Argb and Rgb both give 0. Writing uses tags,
  // so Argb comes back as Rgb. The unknown-variant message cites this list in its given order.
  static constexpr std::array<VariantName, 5> accepted{
      {{"Argb", 0}, {"Rgb", 0}, {"Theme", 1}, {"Indexed", 2}, {"Auto", 3}}};
};

template <>
struct Codec<sample::Solid> : RecordCodec<sample::Solid> {
  // Solid is also a struct variant with unknown members allowed, so {"foreground":"Auto","note":1}
  // keeps only foreground.
  static constexpr RecordInfo info{.name = "Solid", .variant_of = "Fill", .denies_unknown_fields = false};
  static constexpr std::tuple fields{field("foreground", &sample::Solid::foreground)};
};
template <>
struct Codec<sample::Fill> : ExternallyTaggedCodec<sample::Fill> {
  static constexpr std::string_view name = "Fill";
  static constexpr auto variant = &sample::Fill::data;
  static constexpr std::array<std::string_view, 2> tags{"None", "Solid"};
};

template <>
struct Codec<sample::Holder> : RecordCodec<sample::Holder> {
  using R = sample::Holder;
  static constexpr RecordInfo info{.name = "Holder"};
  // Every member is optional, so a null member reads as absent and is left out of the written
  // object.
  static constexpr std::tuple fields{field("color", &R::color), field("bold", &R::bold),
                                     field("italic", &R::italic), field("fill", &R::fill)};
};

}  // namespace kelvo::json

namespace {

using kelvo::json::Value;

// Reads `input` as a Holder and gives its written form, or the reader's message.
std::string read_and_write(std::string_view input, kelvo::json::ReadMode mode = {}) {
  // The "error: " prefix keeps a message from being mistaken for a written Holder object.
  auto holder = kelvo::json::Codec<sample::Holder>::read(Value::parse(input), mode);
  if (!holder) return "error: " + holder.error();
  // to_json builds a Value tree that to_compact prints; unit variants come out as bare strings.
  return kelvo::json::to_compact(kelvo::json::to_json(*holder));
}

TEST(ExternallyTagged, ReadsAndWritesTable) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // unit variants: bare name, {name: null}
      {R"({"bold":"Clear"})", R"({"bold":"Clear"})"},
      {R"({"bold":{"Clear":null}})", R"({"bold":"Clear"})"},
      {R"({"bold":{"Set":true}})", R"({"bold":{"Set":true}})"},
      {R"({"bold":null,"italic":{"Set":false}})", R"({"italic":{"Set":false}})"},
      // a variant with data given bare
      {R"({"bold":"Set"})", "error: invalid type: unit variant, expected newtype variant"},
      {R"({"color":{"Set":"Theme"}})", "error: invalid type: unit variant, expected struct variant"},
      {R"({"bold":"set"})", "error: unknown variant `set`, expected `Clear` or `Set`"},
      {R"({"bold":{"Clear":1}})", "error: invalid type: integer `1`, expected unit"},
      {R"({"bold":{"Clear":{}}})", "error: invalid type: map, expected unit"},
      {R"({"bold":{}})", "error: invalid value: map, expected map with a single key"},
      {R"({"bold":{"Set":true,"Clear":null}})", "error: invalid value: map, expected map with a single key"},
      {R"({"bold":[true]})", "error: invalid type: sequence, expected string or map"},
      {R"({"bold":{"Set":1}})", "error: invalid type: integer `1`, expected a boolean"},
      // second spelling reads as the declared variant and is written under its own name
      {R"({"color":{"Set":{"Argb":{"items":[1,2,3]}}}})", R"({"color":{"Set":{"Rgb":{"items":[1,2,3]}}}})"},
      {R"({"color":{"Set":{"Rgb":[[1,2,3]]}}})", R"({"color":{"Set":{"Rgb":{"items":[1,2,3]}}}})"},
      {R"({"color":{"Set":{"Rgb":[255,0,0]}}})", "error: invalid type: integer `255`, expected an array of length 3"},
      {R"({"color":{"Set":"Rgb"}})", "error: invalid type: unit variant, expected newtype variant"},
      {R"({"color":{"Set":"Blue"}})",
       "error: unknown variant `Blue`, expected one of `Argb`, `Rgb`, `Theme`, `Indexed`, `Auto`"},
      {R"({"color":{"Set":{"Indexed":7}}})", R"({"color":{"Set":{"Indexed":7}}})"},
      {R"({"color":{"Set":{"Indexed":-1}}})", "error: invalid value: integer `-1`, expected u32"},
      {R"({"color":{"Set":"Auto"}})", R"({"color":{"Set":"Auto"}})"},
      // struct variants: object payload only, unknown members skipped
      {R"({"color":{"Set":{"Theme":{"theme":4}}}})", R"({"color":{"Set":{"Theme":{"theme":4}}}})"},
      {R"({"color":{"Set":{"Theme":{"tint":0.5,"note":1,"theme":2}}}})",
       R"({"color":{"Set":{"Theme":{"theme":2,"tint":0.5}}}})"},
      {R"({"color":{"Set":{"Theme":{"tint":0.5}}}})", "error: missing field `theme`"},
      {R"({"color":{"Set":{"Theme":[4]}}})", "error: invalid type: sequence, expected struct variant"},
      {R"({"color":{"Set":{"Theme":null}}})", "error: invalid type: null, expected struct variant"},
      {R"({"fill":"None"})", R"({"fill":"None"})"},
      {R"({"fill":"Solid"})", "error: invalid type: unit variant, expected struct variant"},
      {R"({"fill":{"Solid":{}}})", "error: missing field `foreground`"},
      {R"({"fill":{"Solid":{"foreground":"Auto","note":1}}})", R"({"fill":{"Solid":{"foreground":"Auto"}}})"},
  };
  // Each failure is reported with the input that caused it.
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(read_and_write(input), expected) << input;
  }
}

// Only buffered mode accepts an empty object as a unit payload, and it still rejects a non-empty
// one.
TEST(ExternallyTagged, EmptyObjectStandsForUnitOnlyInBufferedContent) {
  const kelvo::json::ReadMode buffered{.buffered = true};
  EXPECT_EQ(read_and_write(R"({"bold":{"Clear":{}}})", buffered), R"({"bold":"Clear"})");
  EXPECT_EQ(read_and_write(R"({"bold":{"Clear":{"a":1}}})", buffered), "error: invalid type: map, expected unit");
}

TEST(ExternallyTagged, SchemaNamesPatchInstancesApartAndInlinesStructVariants) {
  // Definitions are named in the order the generator meets them, so the second Patch instance
  // becomes Patch2. Unit variants are grouped into one string enum before the data variants.
  // Struct variants are inlined, while Rgb, a plain record, is referenced. Optional members become
  // anyOf with a nullable null const.
  const std::string expected =
      R"({"type":"object","additionalProperties":false,"properties":{)"
      R"("color":{"anyOf":[{"$ref":"#/$defs/Patch"},{"const":null,"nullable":true}]},)"
      R"("bold":{"anyOf":[{"$ref":"#/$defs/Patch2"},{"const":null,"nullable":true}]},)"
      R"("italic":{"anyOf":[{"$ref":"#/$defs/Patch2"},{"const":null,"nullable":true}]},)"
      R"("fill":{"anyOf":[{"$ref":"#/$defs/Fill"},{"const":null,"nullable":true}]}},)"
      R"("title":"Holder","$schema":"https://json-schema.org/draft/2020-12/schema","$defs":{)"
      R"("Patch":{"oneOf":[{"type":"string","enum":["Clear"]},)"
      R"({"type":"object","properties":{"Set":{"$ref":"#/$defs/Color"}},"required":["Set"],"additionalProperties":false}]},)"
      R"("Color":{"oneOf":[{"type":"string","enum":["Auto"]},)"
      R"({"type":"object","properties":{"Rgb":{"$ref":"#/$defs/Rgb"}},"required":["Rgb"],"additionalProperties":false},)"
      R"({"type":"object","properties":{"Theme":{"type":"object","properties":{)"
      R"("theme":{"type":"integer","format":"uint8","minimum":0,"maximum":255},)"
      R"("tint":{"type":"number","format":"double","nullable":true}},"required":["theme"]}},)"
      R"("required":["Theme"],"additionalProperties":false},)"
      R"({"type":"object","properties":{"Indexed":{"type":"integer","format":"uint32","minimum":0}},)"
      R"("required":["Indexed"],"additionalProperties":false}]},)"
      R"("Rgb":{"type":"object","additionalProperties":false,"properties":{"items":{"type":"array",)"
      R"("items":{"type":"integer","format":"uint8","minimum":0,"maximum":255},"minItems":3,"maxItems":3}},"required":["items"]},)"
      R"("Patch2":{"oneOf":[{"type":"string","enum":["Clear"]},)"
      R"({"type":"object","properties":{"Set":{"type":"boolean"}},"required":["Set"],"additionalProperties":false}]},)"
      R"("Fill":{"oneOf":[{"type":"string","enum":["None"]},)"
      R"({"type":"object","properties":{"Solid":{"type":"object","properties":{"foreground":{"$ref":"#/$defs/Color"}},)"
      R"("required":["foreground"]}},"required":["Solid"],"additionalProperties":false}]}}})";
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::root_schema<sample::Holder>()), expected);
}

}  // namespace
