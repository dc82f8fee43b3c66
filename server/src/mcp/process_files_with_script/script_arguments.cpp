/*
 * Turns the single JavaScript value a script passes to an `excel` method into one of the argument
 * records. Each Fields specialization lists a record's members as name and member-pointer pairs.
 * ArgumentReader::record folds over that list, and read_member fetches each property by name and
 * hands the value to the read overload chosen by the member's C++ type. Numbers go through
 * clamped_int32 or bigint_to_double. Cell values and edit operations are first turned into a tree
 * and then decoded by the JSON codec. from_script_value is the only entry point, instantiated
 * below for the seven supported records.
 */
#include "mcp/process_files_with_script/script_arguments.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <string_view>
#include <tuple>
#include <utility>

#include "lib/json/messages.hpp"
#include "lib/json/record.hpp"
#include "lib/tool_schema/cell_value_codec.hpp"
#include "lib/tool_schema/edit_operation_codecs.hpp"
#include "mcp/process_files_with_script/script_values.hpp"

namespace kelvo::mcp::process_files_with_script {

namespace {

using json::field;

// The declared members of each record, in declaration order.
template <typename Args>
struct Fields;

// The order of a list is the order of reading, so it decides which wrong-kind member fails first
// and which missing member is the one named.
template <>
struct Fields<SetCellValueArgs> {
  using R = SetCellValueArgs;
  static constexpr std::tuple list{field("sheet_name", &R::sheet_name), field("cell", &R::cell),
                                   field("value", &R::value)};
};

// The same members as its JSON form.
template <>
struct Fields<EditSheetOperationRequest> {
  // A reference to the codec's own tuple, so any change to the JSON fields changes what a script
  // must pass.
  static constexpr const auto& list = json::Codec<EditSheetOperationRequest>::fields;
};

// The single member is a list of texts, read element by element by the vector overload.
template <>
struct Fields<CreateSheetsArgs> {
  static constexpr std::tuple list{field("names", &CreateSheetsArgs::names)};
};

// Both optional members end up as none when absent or null.
template <>
struct Fields<ModifySheetArgs> {
  using R = ModifySheetArgs;
  static constexpr std::tuple list{field("sheet_name", &R::sheet_name),
                                   field("new_name", &R::new_name),
                                   field("new_position", &R::new_position)};
};

// force goes through the optional<bool> overload, which never fails.
template <>
struct Fields<DeleteSheetArgs> {
  using R = DeleteSheetArgs;
  static constexpr std::tuple list{field("sheet_name", &R::sheet_name), field("force", &R::force)};
};

// range_ref may be left out entirely.
template <>
struct Fields<AutoFitArgs> {
  using R = AutoFitArgs;
  static constexpr std::tuple list{field("sheet_name", &R::sheet_name),
                                   field("range_ref", &R::range_ref)};
};

// index is read as a clamped int32 and size as a double; both start at 0 through
// value-initialisation.
template <>
struct Fields<SetDimensionsArgs> {
  using R = SetDimensionsArgs;
  static constexpr std::tuple list{field("sheet_name", &R::sheet_name),
                                   field("dimension", &R::dimension), field("index", &R::index),
                                   field("size", &R::size)};
};

// For example 3.9 gives 3, -3.9 gives -3, 1e10 and +infinity give INT32_MAX, and -infinity gives
// INT32_MIN.
std::int32_t clamped_int32(double number) {
  if (std::isnan(number)) return 0;
  if (number >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (number <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  // The checks above keep the number strictly between the limits, so the truncated value always
  // fits and the cast is defined.
  return static_cast<std::int32_t>(number);  // truncates toward zero
}

// Rounded to nearest, ties to even; beyond the double range the infinity of its sign.
double bigint_to_double(v8::Local<v8::BigInt> big) {
  // With count set to WordCount, ToWordsArray fills every 64-bit word, least significant first,
  // and reports the sign separately.
  int sign = 0;
  int count = big->WordCount();
  std::vector<std::uint64_t> words(static_cast<std::size_t>(count));
  big->ToWordsArray(&sign, &count, words.data());
  while (count > 0 && words[static_cast<std::size_t>(count - 1)] == 0) --count;
  // A zero BigInt has no words left after trimming, and it gives positive 0.0.
  if (count == 0) return 0.0;
  const auto top = static_cast<std::size_t>(count - 1);
  // The bit length of the magnitude. For example two words with the top one equal to 1 give 64 + 1
  // = 65.
  const std::size_t bits = 64 * top + (64 - static_cast<std::size_t>(std::countl_zero(words[top])));
  double magnitude = 0;
  // Up to 64 bits fit in words[0], and the integer-to-double conversion does the rounding itself.
  if (bits <= 64) {
    magnitude = static_cast<double>(words[0]);
  } else {
    // The top 64 bits, with every lower bit folded into the last one so that a value just
    // above a halfway point is not rounded as if it were exactly halfway.
    const std::size_t low = bits - 64;
    // Example: with bits = 65, low is 1, so word is 0 and shift is 1, and top_bits becomes
    // words[0] >> 1 with bit 0 of words[1] placed at bit 63.
    const std::size_t word = low / 64;
    const std::size_t shift = low % 64;
    std::uint64_t top_bits = words[word] >> shift;
    // The guard avoids a shift by 64, which is undefined. When shift is 0, words[word] is already
    // the top word, and no word above it exists.
    if (shift != 0) top_bits |= words[word + 1] << (64 - shift);
    // A set bit among the shifted-out low bits of this word marks the value as above the truncated
    // top_bits.
    bool below = shift != 0 && (words[word] & ((std::uint64_t{1} << shift) - 1)) != 0;
    // Whole lower words are scanned only until one nonzero word is found.
    for (std::size_t i = 0; i < word && !below; ++i) below = words[i] != 0;
    // The sticky bit sits far below the 53-bit rounding point, so it only breaks ties. ldexp then
    // scales exactly, or gives infinity when the result exceeds the double range.
    magnitude = std::ldexp(static_cast<double>(top_bits | (below ? 1 : 0)), static_cast<int>(low));
  }
  // The sign is applied after rounding the magnitude, so rounding is symmetric.
  return sign != 0 ? -magnitude : magnitude;
}

// Holds the isolate and context for reading one record. Each read overload handles one member
// type, and nested types recurse through the same overloads.
class ArgumentReader {
 public:
  ArgumentReader(v8::Isolate* isolate, v8::Local<v8::Context> context)
      : isolate_(isolate), context_(context) {}

  template <typename Record>
  ReadOutcome<Record> record(v8::Local<v8::Value> value) {
    // A non-object is refused before any property is read.
    if (!value->IsObject()) return refused(conversion_mismatch_text("object", value));
    const auto object = value.As<v8::Object>();
    // Value-initialised, so skipped optional members stay none and numeric members stay 0.
    Record out{};
    std::optional<std::string_view> missing;
    std::optional<ReadFailure> failure;
    // The && fold stops after the first read_member that returns false. A missing member returns
    // true, so later members are still read and checked for their kind.
    std::apply(
        [&](const auto&... fields) {
          (read_member(object, fields, out, missing, failure) && ...);
        },
        Fields<Record>::list);
    // failure is checked before missing. For example, {cell: 5} for SetCellValueArgs notes that
    // sheet_name is missing, then fails on cell, and the cell failure is what is returned.
    if (failure) return std::unexpected(std::move(*failure));
    if (missing) return refused(json::missing_field(*missing));
    return out;
  }

 private:
  template <typename Record, typename Member>
  bool read_member(v8::Local<v8::Object> object, const json::Field<Record, Member>& field,
                   Record& out, std::optional<std::string_view>& missing,
                   std::optional<ReadFailure>& failure) {
    // Frees the handles of each property once its value has been converted into out.
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Value> value;
    // Get yields nothing when the property read threw or execution was terminated. A default
    // ReadFailure is recorded and the fold stops.
    if (!object->Get(context_, script_literal(isolate_, field.name)).ToLocal(&value)) {
      failure = ReadFailure{};
      return false;
    }
    if (value->IsUndefined()) {
      // Only the first missing required member is kept, and reading continues.
      if (!json::is_optional<Member> && !missing) missing = field.name;
      return true;
    }
    // For a required member, null is not skipped and goes on to read like any other value.
    if (json::is_optional<Member> && value->IsNull()) return true;
    // The member pointer selects the member in out, and its type selects the read overload.
    if (auto done = read(value, out.*field.member); !done) {
      failure = std::move(done.error());
      return false;
    }
    return true;
  }

  // read_text has two layers: an empty outer result means the value is not a text kind, and an
  // inner error is a conversion failure that is passed on unchanged.
  ReadOutcome<void> read(v8::Local<v8::Value> value, std::string& out) {
    auto text = read_text(isolate_, context_, value);
    if (!text) return refused(conversion_mismatch_text("string", value));
    if (!*text) return std::unexpected(std::move(text->error()));
    out = std::move(**text);
    return {};
  }

  ReadOutcome<void> read(v8::Local<v8::Value> value, std::int32_t& out) {
    if (value->IsNumber()) {
      out = clamped_int32(value.As<v8::Number>()->Value());
    } else if (value->IsBigInt()) {
      // Uint64Value wraps to the low 64 bits, and the cast keeps the low 32. For example 2n**32n +
      // 5n gives 5 and -1n gives -1.
      out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value.As<v8::BigInt>()->Uint64Value()));
    } else {
      return refused(conversion_mismatch_text("integer", value));
    }
    return {};
  }

  ReadOutcome<void> read(v8::Local<v8::Value> value, double& out) {
    if (value->IsNumber()) {
      // Kept unchanged, including NaN and the infinities.
      out = value.As<v8::Number>()->Value();
    } else if (value->IsBigInt()) {
      out = bigint_to_double(value.As<v8::BigInt>());
    } else {
      return refused(conversion_mismatch_text("number", value));
    }
    return {};
  }

  // A given flag is set only by the boolean true; it never fails.
  ReadOutcome<void> read(v8::Local<v8::Value> value, std::optional<bool>& out) {
    // Undefined never reaches this overload, and null is handled before read is called, so after a
    // read force is always engaged. For example, 1 gives false.
    out = value->IsTrue();
    return {};
  }

  // Reads into a temporary, so a failed read leaves out as none.
  template <typename T>
  ReadOutcome<void> read(v8::Local<v8::Value> value, std::optional<T>& out) {
    T given{};
    if (auto done = read(value, given); !done) return done;
    out = std::move(given);
    return {};
  }

  // The length is read once; a hole reads as undefined.
  template <typename Element>
  ReadOutcome<void> read(v8::Local<v8::Value> value, std::vector<Element>& out) {
    // Elements read before a failing element stay in out, but the record is refused as a whole.
    if (!value->IsArray()) return refused(conversion_mismatch_text("array", value));
    const auto array = value.As<v8::Array>();
    const std::uint32_t length = array->Length();
    for (std::uint32_t index = 0; index < length; ++index) {
      v8::HandleScope scope(isolate_);
      v8::Local<v8::Value> element;
      // A failed element read, such as one caused by a throwing getter, is passed on as pending()
      // rather than as a refusal.
      if (!array->Get(context_, index).ToLocal(&element)) return pending();
      // emplace_back value-initialises each element before its own read fills it in.
      if (auto done = read(element, out.emplace_back()); !done) return done;
    }
    return {};
  }

  ReadOutcome<void> read(v8::Local<v8::Value> value, CellValue& out) { return by_codec(value, out); }
  ReadOutcome<void> read(v8::Local<v8::Value> value, EditSheetOperation& out) {
    return by_codec(value, out);
  }

  // Types of the request model, read by their codec from the value's tree.
  template <typename T>
  ReadOutcome<void> by_codec(v8::Local<v8::Value> value, T& out) {
    // Errors from building the tree are passed through as they are; only a codec rejection becomes
    // a refusal with the codec's message.
    auto tree = script_value_to_tree(isolate_, context_, value);
    if (!tree) return std::unexpected(std::move(tree.error()));
    auto read = json::from_script_tree<T>(*tree);
    if (!read) return refused(std::move(read.error()));
    out = std::move(*read);
    return {};
  }

  v8::Isolate* isolate_;
  v8::Local<v8::Context> context_;
};

}  // namespace

// Defined here and instantiated only for the records listed below, so the header's template can be
// used with those types alone.
template <typename Args>
ReadOutcome<Args> from_script_value(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                    v8::Local<v8::Value> value) {
  return ArgumentReader(isolate, context).record<Args>(value);
}

// One instantiation for each record that has a Fields specialization.
template ReadOutcome<SetCellValueArgs> from_script_value(v8::Isolate*, v8::Local<v8::Context>,
                                                         v8::Local<v8::Value>);
template ReadOutcome<EditSheetOperationRequest> from_script_value(v8::Isolate*,
                                                                  v8::Local<v8::Context>,
                                                                  v8::Local<v8::Value>);
template ReadOutcome<CreateSheetsArgs> from_script_value(v8::Isolate*, v8::Local<v8::Context>,
                                                         v8::Local<v8::Value>);
template ReadOutcome<ModifySheetArgs> from_script_value(v8::Isolate*, v8::Local<v8::Context>,
                                                        v8::Local<v8::Value>);
template ReadOutcome<DeleteSheetArgs> from_script_value(v8::Isolate*, v8::Local<v8::Context>,
                                                        v8::Local<v8::Value>);
template ReadOutcome<AutoFitArgs> from_script_value(v8::Isolate*, v8::Local<v8::Context>,
                                                    v8::Local<v8::Value>);
template ReadOutcome<SetDimensionsArgs> from_script_value(v8::Isolate*, v8::Local<v8::Context>,
                                                          v8::Local<v8::Value>);

}  // namespace kelvo::mcp::process_files_with_script
