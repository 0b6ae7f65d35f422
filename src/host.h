// The engine's only way to reach its host: zero-filled working memory, its
// release, console text, the request to let the host redraw, and whether
// the user asked to stop. The Octave
// modules implement it with mxCalloc/mxFree/mexPrintf/mexEvalString; native
// builds (tests, benchmarks) with calloc/free/stdout and a no-op redraw.
#pragma once

#include <cstddef>

namespace host {

// Returns count * size zero bytes. Never returns null: a native build aborts
// the allocation with std::bad_alloc, the modules raise an Octave error that
// unwinds through the engine.
void *allocZeroed(std::size_t count, std::size_t size);

void release(void *memory);

void print(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Asks the host to evaluate "drawnow;" so that printed progress shows at once.
void drawnow();

// True when the user asked the host to stop the running call (Ctrl-C).
// Called on the host's own thread only.
bool interruptRequested();

}  // namespace host
