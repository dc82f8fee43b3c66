#pragma once

#include <string>
#include <variant>
#include <vector>

namespace kelvo {

// One sheet of a read slice: its name and the range texts as the client wrote them.
struct ReadSheetRangesEntry {
  std::string sheet_name;
  std::vector<std::string> ranges;
};

struct ReadSheetRangesBySheet {
  std::vector<ReadSheetRangesEntry> sheets;
};

struct ReadSheetSliceArgs {
  ReadSheetRangesBySheet sheet_ranges;
};

struct ReadSheetGetFormulasRequest {
  ReadSheetSliceArgs get_formulas;
};

struct ReadSheetGetStylesRequest {
  ReadSheetSliceArgs get_styles;
};

struct ReadSheetGetValuesRequest {
  ReadSheetSliceArgs get_values;
};

struct ReadSheetGetFormattedValuesRequest {
  ReadSheetSliceArgs get_formatted_values;
};

// One requested slice. The alternative's index is the slice kind the backend reads.
using ReadSheetSliceRequest =
    std::variant<ReadSheetGetFormulasRequest, ReadSheetGetStylesRequest, ReadSheetGetValuesRequest,
                 ReadSheetGetFormattedValuesRequest>;

}  // namespace kelvo
