// Host interface of the Octave modules: working memory from mxCalloc (freed
// by Octave itself if an error ends the call), console text through
// mexPrintf, and "drawnow;" evaluated by the interpreter.
#include <mex.h>
#include <octave/quit.h>

#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "host.h"

namespace host {

void *allocZeroed(std::size_t count, std::size_t size) {
  // mxCalloc raises an Octave error itself when memory runs out.
  void *memory = mxCalloc(count, size);
  if (memory == nullptr && count > 0 && size > 0) throw std::bad_alloc();
  return memory;
}

void release(void *memory) { mxFree(memory); }

void print(const char *format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list measure;
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length > 0) {
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    mexPrintf("%s", text.data());
  }
  va_end(arguments);
}

void drawnow() { mexEvalString("drawnow;"); }

// Ctrl-C sets octave_signal_caught (and, once handled, octave_interrupt_state);
// both are plain flags, read here without acting on them.
bool interruptRequested() { return octave_signal_caught != 0 || octave_interrupt_state > 0; }

}  // namespace host
