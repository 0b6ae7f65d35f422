// The console of a native host (host_native, the failing host of the
// unwinding test): text goes to standard output, and there is no redraw
// to ask for.
#include <cstdarg>
#include <cstdio>

#include "host.h"

namespace host {

void print(const char *format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
}

void drawnow() {}

}  // namespace host
