/*
 * Describes how each edit operation and the edit request map to JSON records for the generic codec
 * templates. Each of the four operation records names EditSheetOperation as its union, and the
 * union's codec picks the record by the "type" tag. Copy and cut take their field list from one
 * shared template, so they stay identical member for member.
 */
#pragma once

#include "lib/json/codec.hpp"
#include "lib/tool_schema/edit_operations.hpp"

// JSON descriptors of the edit operations. An operation is internally tagged by "type";
// copy and cut share their members.
namespace kelvo::json {

// Field list for any record with to_range, from_sheet_name and from_range. from_sheet_name is the
// only edit member declared with defaulted_field.
template <typename T>
struct RangeTransferFields {
  static constexpr std::tuple fields{field("to_range", &T::to_range),
                                     defaulted_field("from_sheet_name", &T::from_sheet_name),
                                     field("from_range", &T::from_range)};
};

// Copy and cut differ only in their record name and their tag.
template <>
struct Codec<EditSheetOperation::CopyFromRange> : RecordCodec<EditSheetOperation::CopyFromRange>,
                                                  RangeTransferFields<EditSheetOperation::CopyFromRange> {
  static constexpr RecordInfo info{.name = "CopyFromRange", .variant_of = "EditSheetOperation"};
};

template <>
struct Codec<EditSheetOperation::Seed> : RecordCodec<EditSheetOperation::Seed> {
  using R = EditSheetOperation::Seed;
  static constexpr RecordInfo info{.name = "Seed", .variant_of = "EditSheetOperation"};
  static constexpr std::tuple fields{field("to_range", &R::to_range), field("rows", &R::rows)};
};

template <>
struct Codec<EditSheetOperation::Clear> : RecordCodec<EditSheetOperation::Clear> {
  using R = EditSheetOperation::Clear;
  static constexpr RecordInfo info{.name = "Clear", .variant_of = "EditSheetOperation"};
  static constexpr std::tuple fields{field("to_range", &R::to_range)};
};

template <>
struct Codec<EditSheetOperation::CutFromRange> : RecordCodec<EditSheetOperation::CutFromRange>,
                                                 RangeTransferFields<EditSheetOperation::CutFromRange> {
  static constexpr RecordInfo info{.name = "CutFromRange", .variant_of = "EditSheetOperation"};
};

template <>
struct Codec<EditSheetOperation> : InternallyTaggedCodec<EditSheetOperation> {
  static constexpr std::string_view name = "EditSheetOperation";
  static constexpr auto variant = &EditSheetOperation::data;
  // The tags must stay in the variant's alternative order, because tag i selects alternative i;
  // for example "clear" is index 2 and yields a Clear record.
  static constexpr std::array<std::string_view, 4> tags{"copy_from_range", "seed", "clear", "cut_from_range"};
};

// Only ever read and written as the embedded part of EditSheetRequest.
template <>
struct Codec<EditSheetOperationRequest> : RecordCodec<EditSheetOperationRequest> {
  using R = EditSheetOperationRequest;
  static constexpr RecordInfo info{.name = "EditSheetOperationRequest"};
  static constexpr std::tuple fields{field("sheet_name", &R::sheet_name), field("operations", &R::operations)};
};

}  // namespace kelvo::json
