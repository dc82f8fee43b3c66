#pragma once

namespace kelvo {

// One new conditional format. Its members arrive with the formatting model.
struct ConditionalFormatCreateItem {};

// A change to the conditional format at a position. Its members arrive with the formatting model.
struct ConditionalFormatModifyItem {};

}  // namespace kelvo
