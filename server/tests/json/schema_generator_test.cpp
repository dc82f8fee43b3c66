/*
 * Declares small sample records and their Codec specializations, each built on RecordCodec from a
 * RecordInfo and a tuple of field bindings. Tests then use them to check schema generation, the
 * rewrite_nullable and admit_null helpers, reading with undeclared keys allowed, and fixed-length
 * array reading.
 */
#include <gtest/gtest.h>

#include "lib/json/codec.hpp"

// Small types that exercise what the tool requests alone do not: one template with a shared
// schema name, nested references, optional references, fixed arrays and lenient payloads.
namespace sample {

template <typename T>
struct Box {
  // An optional member, so the "value" property is nullable and never listed as required.
  std::optional<T> value;
};

struct Inner {
  std::optional<Box<bool>> flag;
  std::vector<std::string> tags;
};

struct Outer {
  std::optional<Box<std::string>> first;
  Box<Inner> second;
  std::optional<Box<std::string>> third;
  // An optional vector becomes a nullable array that is left out of "required".
  std::optional<std::vector<std::uint32_t>> counts;
  // A fixed array of three gets minItems and maxItems of 3, and since it is not optional it is
  // required. Each u8 element is bounded from 0 to 255.
  std::array<std::uint8_t, 3> rgb{};
};

struct Payload {
  // The default member initializer does not make theme optional; reading still reports it missing
  // when absent.
  std::uint8_t theme = 0;
  std::optional<double> tint;
};

}  // namespace sample

namespace kelvo::json {

// Every instantiation of Box shares the RecordInfo name "Box". The generator gives the first one
// met that name and numbers later distinct instantiations Box2, Box3 and so on.
template <typename T>
struct Codec<sample::Box<T>> : RecordCodec<sample::Box<T>> {
  static constexpr RecordInfo info{.name = "Box"};
  // A single binding from the JSON key "value" to the Box member.
  static constexpr std::tuple fields{field("value", &sample::Box<T>::value)};
};

template <>
struct Codec<sample::Inner> : RecordCodec<sample::Inner> {
  static constexpr RecordInfo info{.name = "Inner"};
  static constexpr std::tuple fields{field("flag", &sample::Inner::flag), field("tags", &sample::Inner::tags)};
};

template <>
struct Codec<sample::Outer> : RecordCodec<sample::Outer> {
  using R = sample::Outer;
  static constexpr RecordInfo info{.name = "Outer"};
  // Declaration order here sets both the property order and the order in which definitions are
  // first met.
  static constexpr std::tuple fields{field("first", &R::first), field("second", &R::second),
                                     field("third", &R::third), field("counts", &R::counts),
                                     field("rgb", &R::rgb)};
};

template <>
struct Codec<sample::Payload> : RecordCodec<sample::Payload> {
  // With denies_unknown_fields false, undeclared keys are skipped on reading and the definition
  // has no "additionalProperties" key. The name given is "Theme", not the type's own name.
  static constexpr RecordInfo info{.name = "Theme", .denies_unknown_fields = false};
  static constexpr std::tuple fields{field("theme", &sample::Payload::theme),
                                     field("tint", &sample::Payload::tint)};
};

}  // namespace kelvo::json

namespace {

using kelvo::json::ReadMode;
using kelvo::json::Value;

// first meets Box<std::string>, which takes "Box". second's Box<Inner> reserves "Box2" before its
// contents are visited, so Inner and then Box<bool>, as "Box3", follow it. third reuses "Box"
// because it is the same instantiation. Each optional reference becomes an anyOf with a null
// branch.
TEST(SchemaGenerator, DefinitionsInFirstMetOrderWithNumberedNames) {
  // "Box" over text is met first; "Box2" (over Inner) is reserved before Inner and Box3.
  EXPECT_EQ(
      kelvo::json::to_compact(kelvo::json::root_schema<sample::Outer>()),
      R"({"type":"object","additionalProperties":false,"properties":{)"
      R"("first":{"anyOf":[{"$ref":"#/$defs/Box"},{"const":null,"nullable":true}]},)"
      R"("second":{"$ref":"#/$defs/Box2"},)"
      R"("third":{"anyOf":[{"$ref":"#/$defs/Box"},{"const":null,"nullable":true}]},)"
      R"("counts":{"type":"array","items":{"type":"integer","format":"uint32","minimum":0},"nullable":true},)"
      R"("rgb":{"type":"array","items":{"type":"integer","format":"uint8","minimum":0,"maximum":255},"minItems":3,"maxItems":3}},)"
      R"("required":["second","rgb"],"title":"Outer","$schema":"https://json-schema.org/draft/2020-12/schema","$defs":{)"
      R"("Box":{"type":"object","additionalProperties":false,"properties":{"value":{"type":"string","nullable":true}}},)"
      R"("Box2":{"type":"object","additionalProperties":false,"properties":{"value":{"anyOf":[{"$ref":"#/$defs/Inner"},{"const":null,"nullable":true}]}}},)"
      R"("Inner":{"type":"object","additionalProperties":false,"properties":{"flag":{"anyOf":[{"$ref":"#/$defs/Box3"},{"const":null,"nullable":true}]},"tags":{"type":"array","items":{"type":"string"}}},"required":["tags"]},)"
      R"("Box3":{"type":"object","additionalProperties":false,"properties":{"value":{"type":"boolean","nullable":true}}}}})");
}

TEST(SchemaGenerator, NullableRewrite) {
  // A type array holding null becomes the remaining type plus nullable, and a lone null becomes
  // const null. Two or more non-null types stay as an array. Schemas inside oneOf are rewritten,
  // while the contents of enum and const are data and are left unchanged.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":["string","null"]})", R"({"type":"string","nullable":true})"},
      {R"({"type":["integer","null"],"format":"int32"})", R"({"type":"integer","format":"int32","nullable":true})"},
      {R"({"type":"null"})", R"({"const":null,"nullable":true})"},
      {R"({"type":["null"],"a":1})", R"({"const":null,"a":1,"nullable":true})"},
      {R"({"type":["string","number","null"]})", R"({"type":["string","number"],"nullable":true})"},
      {R"({"type":"string"})", R"({"type":"string"})"},
      {R"({"oneOf":[{"type":"object","properties":{"type":{"type":"string","const":"x"}}},{"type":"null"}]})",
       R"({"oneOf":[{"type":"object","properties":{"type":{"type":"string","const":"x"}}},{"const":null,"nullable":true}]})"},
      {R"({"enum":[{"type":"null"}],"const":{"type":"null"}})", R"({"enum":[{"type":"null"}],"const":{"type":"null"}})"},
  };
  for (const auto& [input, expected] : cases) {
    Value schema = Value::parse(input);
    // The rewrite works in place on the parsed schema.
    kelvo::json::rewrite_nullable(schema);
    EXPECT_EQ(kelvo::json::to_compact(schema), expected) << input;
  }
}

TEST(SchemaGenerator, AdmitNull) {
  // A plain type gains "null" in a type array. A $ref or a composition has no type to extend, so
  // it is wrapped in anyOf with a null branch.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"string"})", R"({"type":["string","null"]})"},
      {R"({"$ref":"#/$defs/X"})", R"({"anyOf":[{"$ref":"#/$defs/X"},{"type":"null"}]})"},
      {R"({"oneOf":[]})", R"({"anyOf":[{"oneOf":[]},{"type":"null"}]})"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(kelvo::json::to_compact(kelvo::json::admit_null(Value::parse(input))), expected) << input;
  }
}

TEST(RecordReader, LenientPayloadSkipsUndeclaredKeys) {
  const auto read = [](std::string_view text) {
    auto r = kelvo::json::from_json<sample::Payload>(Value::parse(text));
    // A successful read is written back so that the test can also check numeric normalisation.
    return r ? kelvo::json::to_compact(kelvo::json::to_json(*r)) : r.error();
  };
  // The undeclared "x" is skipped, and the integer tint is written as 1.0 since the member is a
  // double.
  EXPECT_EQ(read(R"({"x":[[[]]],"theme":4,"tint":1})"), R"({"theme":4,"tint":1.0})");
  EXPECT_EQ(read(R"({"tint":null})"), "missing field `theme`");
  // u8 accepts 0 through 255, so 256 and -1 are both refused as out-of-range values.
  EXPECT_EQ(read(R"({"theme":256})"), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read(R"({"theme":-1})"), "invalid value: integer `-1`, expected u8");
  // null is refused for a non-optional member even though the member has a default.
  EXPECT_EQ(read(R"({"theme":null})"), "invalid type: null, expected u8");
  // Before the root's nullable rewrite; the payload has no "additionalProperties".
  kelvo::json::SchemaGenerator generator;
  // The definition is taken before the root's nullable rewrite, so tint keeps the
  // ["number","null"] type array, unlike the root schemas, which show the nullable form.
  EXPECT_EQ(kelvo::json::to_compact(kelvo::json::Codec<sample::Payload>::definition(generator)),
            R"({"type":"object","properties":{"theme":{"type":"integer","format":"uint8","minimum":0,"maximum":255},"tint":{"type":["number","null"],"format":"double"}},"required":["theme"]})");
}

TEST(RecordReader, FixedArrayLengths) {
  const auto read = [](std::string_view rgb, ReadMode mode = {}) {
    // second is given as an empty object, which is enough because Box's only member is optional,
    // so only rgb varies between cases.
    auto v = Value::parse(R"({"second":{},"rgb":)" + std::string(rgb) + "}");
    auto r = kelvo::json::Codec<sample::Outer>::read(v, mode);
    return r ? std::string("ok") : r.error();
  };
  EXPECT_EQ(read("[1,2,3]"), "ok");
  // A short fixed array has its own message naming the required length.
  EXPECT_EQ(read("[1,2]"), "invalid length 2, expected an array of length 3");
  EXPECT_EQ(read("[1,2,3,4]"), "invalid length 4, expected fewer elements in array");
  // Buffered mode changes the surplus message for fixed arrays just as it does for records.
  EXPECT_EQ(read("[1,2,3,4]", ReadMode{.buffered = true}), "invalid length 4, expected 3 elements in sequence");
  EXPECT_EQ(read("[1,300]"), "invalid value: integer `300`, expected u8");
  // An object in place of the array is refused by its kind.
  EXPECT_EQ(read("{}"), "invalid type: map, expected an array of length 3");
}

}  // namespace
