// What every module does on the Octave side: describe an mxArray as an
// `ArrayView`, raise a refused argument as an Octave error with its
// identifier, create result arrays of a given `ResultShape`, and hand the
// results over to the slots Octave provides.
#pragma once

#include <mex.h>

#include <cstddef>
#include <new>

#include "argument_view.h"
#include "interrupt.h"

// The modules are built with hidden visibility; the entry point Octave
// looks up is the one symbol they export.
#define MODULE_ENTRY extern "C" __attribute__((visibility("default")))

namespace host {

checks::ArrayView viewOf(const mxArray *array);

// Raises the Octave error; does not return.
[[noreturn]] void raise(const checks::ArgumentError &error);

// A zero-filled real double or int32 matrix; a 1 x 1 result holds
// `shape.fill`.
mxArray *createResult(const checks::ResultShape &shape);

// Data of an argument or result, typed as the engine takes it.
template <typename T>
T *dataOf(const mxArray *array) {
  return static_cast<T *>(mxGetData(array));
}

// Hands the user's Ctrl-C back to Octave once the engine has stopped and
// released its memory: Octave then ends the command as it ends its own on
// Ctrl-C. Does not return.
[[noreturn]] void raiseInterrupt();

// Raises "<module>:outOfMemory". Does not return.
[[noreturn]] void raiseOutOfMemory(const char *module);

// Runs one engine call; a Ctrl-C that stops it becomes Octave's interrupt.
template <typename Call>
void runEngine(Call call) {
  try {
    call();
  } catch (const engine::Interrupted &) {
    raiseInterrupt();
  }
}

// Runs the part of a call that allocates: running out of memory there (in
// the engine, in a result array or in a copy) raises "<module>:outOfMemory"
// once everything taken so far is released, and Octave keeps running.
template <typename Body>
void runWithinMemory(const char *module, Body body) {
  try {
    body();
  } catch (const std::bad_alloc &) {
    raiseOutOfMemory(module);
  }
}

// Stores the first max(nlhs, 1) of `count` results in `plhs` (Octave always
// provides one slot) and destroys the others.
void handOver(mxArray *const *results, std::size_t count, int nlhs, mxArray *plhs[]);

}  // namespace host
