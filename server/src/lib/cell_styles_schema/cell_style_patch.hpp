#pragma once

namespace kelvo {

// A partial cell style. Its members arrive with the formatting model.
struct CellStylePatch {};

}  // namespace kelvo
