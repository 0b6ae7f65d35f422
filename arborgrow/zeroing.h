// Clearing routines of tree growing; every argument by reference. A count of
// 0 or less clears nothing.
#pragma once

namespace arborgrow {

void zerv_(int *ix, int *m1);
void zervr_(double *rx, int *m1);
// Clears an m1 x m2 matrix.
void zermr_(double *rx, int *m1, int *m2);

}  // namespace arborgrow
