// Octave side of sylvaparallel's struct, cell and text arguments (see
// struct_views.h).
#include "struct_views.h"

#include "mex_bridge.h"

namespace host {

using namespace checks;

namespace {

// Recurses only from an empty prefix, so the depth stops at one level. A 1 x 1 struct field
// "forest" with a subfield "nodes" gives the entry "forest.nodes" and none named "forest"; a
// struct inside that one, or a struct array, is viewed as a plain array.
void collectFields(const mxArray *value, const std::string &prefix, FieldViews &views) {
  const int count = mxGetNumberOfFields(value);
  for (int k = 0; k < count; ++k) {
    const std::string field = prefix + mxGetFieldNameByNumber(value, k);
    const mxArray *entry = mxGetFieldByNumber(value, 0, k);
    if (entry != nullptr && mxIsStruct(entry) && mxGetNumberOfElements(entry) == 1 &&
        prefix.empty()) {
      collectFields(entry, field + ".", views);
    } else {
      // A field that was never set comes back null and keeps its name, with a default view.
      views[field] = entry != nullptr ? viewOf(entry) : ArrayView{};
    }
  }
}

}  // namespace

StructView structViewOf(const mxArray *array) {
  // Null is tested first because partsViewOf passes on cells that may be unset.
  if (array == nullptr || !mxIsStruct(array) || mxGetNumberOfElements(array) != 1) {
    return std::nullopt;
  }
  FieldViews views;
  collectFields(array, "", views);
  return views;
}

PartsView partsViewOf(const mxArray *array) {
  if (!mxIsCell(array)) return std::nullopt;
  std::vector<StructView> parts;
  for (std::size_t k = 0; k < mxGetNumberOfElements(array); ++k) {
    // An element that is no struct still takes its place, so part k stays cell k.
    parts.push_back(structViewOf(mxGetCell(array, k)));
  }
  return parts;
}

std::optional<std::string> textOf(const mxArray *array) {
  if (!mxIsChar(array)) return std::nullopt;
  char *text = mxArrayToString(array);
  std::string result = text != nullptr ? text : "";
  mxFree(text);
  return result;
}

}  // namespace host
