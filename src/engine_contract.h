// Preconditions the engine cannot survive (they would loop forever or write
// outside caller arrays). The callers check their arguments first; this
// check stays active in release builds and stops the process with a message
// when a caller breaks the contract anyway.
#pragma once

#include <cstdio>
#include <cstdlib>

#define ENGINE_EXPECTS(condition)                                                          \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "forest engine: precondition failed: %s (%s:%d)\n", #condition, \
                   __FILE__, __LINE__);                                                    \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)
