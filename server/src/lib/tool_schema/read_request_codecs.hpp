#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "lib/json/codec.hpp"
#include "lib/tool_schema/read_requests.hpp"

// JSON descriptors of the read slices. A slice carries no tag: its kind shows only as the one
// key of its record, and the kinds are tried in order on the whole slice.
namespace kelvo::json {

// The key of each slice kind, indexed like ReadSheetSliceRequest; read results use them too.
inline constexpr std::array<std::string_view, 4> slice_kind_keys{"get_formulas", "get_styles", "get_values",
                                                                 "get_formatted_values"};

template <>
struct Codec<ReadSheetRangesEntry> : RecordCodec<ReadSheetRangesEntry> {
  using R = ReadSheetRangesEntry;
  static constexpr RecordInfo info{.name = "ReadSheetRangesEntry"};
  static constexpr std::tuple fields{field("sheet_name", &R::sheet_name), field("ranges", &R::ranges)};
};

template <>
struct Codec<ReadSheetRangesBySheet> : RecordCodec<ReadSheetRangesBySheet> {
  static constexpr RecordInfo info{.name = "ReadSheetRangesBySheet"};
  static constexpr std::tuple fields{field("sheets", &ReadSheetRangesBySheet::sheets)};
};

template <>
struct Codec<ReadSheetSliceArgs> : RecordCodec<ReadSheetSliceArgs> {
  static constexpr RecordInfo info{.name = "ReadSheetSliceArgs"};
  static constexpr std::tuple fields{field("sheet_ranges", &ReadSheetSliceArgs::sheet_ranges)};
};

// The record of one slice kind: its one member, keyed by the kind.
template <typename T, auto member, std::size_t kind>
struct SliceKindCodec : RecordCodec<T> {
  static constexpr std::array<std::string_view, 4> names{
      "ReadSheetGetFormulasRequest", "ReadSheetGetStylesRequest", "ReadSheetGetValuesRequest",
      "ReadSheetGetFormattedValuesRequest"};
  static constexpr RecordInfo info{.name = names[kind]};
  static constexpr std::tuple fields{field(slice_kind_keys[kind], member)};
};

template <>
struct Codec<ReadSheetGetFormulasRequest>
    : SliceKindCodec<ReadSheetGetFormulasRequest, &ReadSheetGetFormulasRequest::get_formulas, 0> {};
template <>
struct Codec<ReadSheetGetStylesRequest>
    : SliceKindCodec<ReadSheetGetStylesRequest, &ReadSheetGetStylesRequest::get_styles, 1> {};
template <>
struct Codec<ReadSheetGetValuesRequest>
    : SliceKindCodec<ReadSheetGetValuesRequest, &ReadSheetGetValuesRequest::get_values, 2> {};
template <>
struct Codec<ReadSheetGetFormattedValuesRequest>
    : SliceKindCodec<ReadSheetGetFormattedValuesRequest, &ReadSheetGetFormattedValuesRequest::get_formatted_values, 3> {};

template <>
struct Codec<ReadSheetSliceRequest> : UntaggedCodec<ReadSheetSliceRequest> {
  static constexpr std::string_view name = "ReadSheetSliceRequest";
};

}  // namespace kelvo::json
