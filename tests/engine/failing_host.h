// A host for tests that counts the engine's live allocations and can make
// the n-th allocation fail by throwing std::bad_alloc, as an Octave host
// unwinds through the engine on a failed allocation.
#pragma once

namespace failing_host {

// 0 = never fail; n = the n-th allocation from now on throws.
void failAllocation(long n);

// Allocations made since the last call of failAllocation.
long allocationsMade();

// Allocations not yet released.
long liveAllocations();

}  // namespace failing_host
