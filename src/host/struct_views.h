// sylvaparallel's struct, cell and text arguments described for its argument
// checks: a struct as its field views (nested structs flattened one level
// into "<field>.<subfield>"), a cell array as the views of its elements, a
// char array as its text.
#pragma once

#include <mex.h>

#include <optional>
#include <string>

#include "parallel_fields.h"
#include "parallel_parts.h"

namespace host {

// The fields of a 1 x 1 struct; nothing for any other argument.
checks::StructView structViewOf(const mxArray *array);

// The elements of a cell array, each as structViewOf describes it; nothing
// for any other argument.
checks::PartsView partsViewOf(const mxArray *array);

// The text of a char array; nothing for any other argument.
std::optional<std::string> textOf(const mxArray *array);

}  // namespace host
