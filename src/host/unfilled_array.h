// Octave arrays that the engine fills whole, made without initialising
// their entries: createResult's zeros() value-initialises every entry and
// then fills it with zeros again, two passes over arrays the engine writes
// a third time (the forest arrays of letter's 500 trees are 58 MB).
#pragma once

#include <cstdint>

namespace host {

// A real rows x cols int32 (isInt32) or double matrix of Octave's own, whose
// entries hold whatever its memory held: the caller writes every one before
// the array reaches Octave's user. Returned as the module's mxArray * (this
// unit sees Octave's mxArray class, the modules an opaque pointer); put it
// straight into a struct made by mxCreateStructMatrix, which then owns it.
void *createUnfilledArray(bool isInt32, std::uint64_t rows, std::uint64_t cols);

}  // namespace host
