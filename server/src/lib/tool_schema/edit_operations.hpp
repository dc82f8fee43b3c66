#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvo {

// One edit of a range of the request's sheet. Texts are held exactly as received; range and
// sheet texts are judged where the edit is carried out.
struct EditSheetOperation {
  // Copies from_range (on from_sheet_name, else on the request's sheet) to to_range.
  struct CopyFromRange {
    std::string to_range;
    std::optional<std::string> from_sheet_name;
    std::string from_range;
    friend bool operator==(const CopyFromRange&, const CopyFromRange&) = default;
  };
  // Writes the rows into to_range; each row holds its cells' texts separated by TAB.
  struct Seed {
    std::string to_range;
    std::vector<std::string> rows;
    friend bool operator==(const Seed&, const Seed&) = default;
  };
  struct Clear {
    std::string to_range;
    friend bool operator==(const Clear&, const Clear&) = default;
  };
  // Moves from_range (on from_sheet_name, else on the request's sheet) to to_range.
  struct CutFromRange {
    std::string to_range;
    std::optional<std::string> from_sheet_name;
    std::string from_range;
    friend bool operator==(const CutFromRange&, const CutFromRange&) = default;
  };

  // The alternative's index is its tag's place: copy, seed, clear, cut.
  std::variant<CopyFromRange, Seed, Clear, CutFromRange> data;

  friend bool operator==(const EditSheetOperation&, const EditSheetOperation&) = default;
};

// The sheet to edit and its edits, in the order they are carried out.
struct EditSheetOperationRequest {
  std::string sheet_name;
  std::vector<EditSheetOperation> operations;
  friend bool operator==(const EditSheetOperationRequest&, const EditSheetOperationRequest&) = default;
};

}  // namespace kelvo
