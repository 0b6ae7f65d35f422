// Clearing routines of tree growing (see zeroing.h).
#include "zeroing.h"

#include <cstddef>

namespace arborgrow {

void zerv_(int *ix, int *m1) {
  for (std::ptrdiff_t i = 0; i < *m1; ++i) ix[i] = 0;
}

void zervr_(double *rx, int *m1) {
  for (std::ptrdiff_t i = 0; i < *m1; ++i) rx[i] = 0.0;
}

void zermr_(double *rx, int *m1, int *m2) {
  // Tested separately because two negative counts have a positive product: -2 x -3 would clear 6
  // entries.
  if (*m1 <= 0 || *m2 <= 0) return;
  // Widened before multiplying, since 50000 x 50000 exceeds a 32-bit int.
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(*m1) * *m2;
  for (std::ptrdiff_t i = 0; i < count; ++i) rx[i] = 0.0;
}

}  // namespace arborgrow
