// A host allocation that fails unwinds through the engine: whichever
// allocation fails, every scratch array taken so far is released and the
// caller's data matrix holds its values again (the importance step permutes
// a row in place).
#include <gtest/gtest.h>

#include <ctime>
#include <new>
#include <string>

#include "failing_host.h"
#include "forest_harness.h"
#include "training_clock.h"

namespace {

// Every call seeds from the same second, so every call makes the same
// allocations in the same order.
std::time_t fixedClock(std::time_t *out) {
  constexpr std::time_t kSecond = 1700000000;
  if (out != nullptr) *out = kSecond;
  return kSecond;
}

}  // namespace

TEST(EngineUnwinding, EveryFailedAllocationReleasesScratchAndRestoresData) {
  // Categorical variables make tree prediction allocate after the
  // importance step has permuted a row.
  const auto votes = harness::loadDataset(std::string(ENGINE_TEST_DATA) + "/mlbench_HouseVotes84");
  harness::TrainOptions options;
  options.ntree = 3;
  options.importance = true;
  options.localImportance = true;
  options.proximity = true;
  options.oobProximity = true;

  engine::trainingClock = &fixedClock;
  failing_host::failAllocation(0);
  harness::TrainingCall clean(votes, options, &votes, true);
  clean.run();
  const long allocations = failing_host::allocationsMade();
  ASSERT_GT(allocations, 20);
  ASSERT_EQ(failing_host::liveAllocations(), 0);

  for (long n = 1; n <= allocations; ++n) {
    harness::TrainingCall call(votes, options, &votes, true);
    failing_host::failAllocation(n);
    EXPECT_THROW(call.run(), std::bad_alloc) << "allocation " << n;
    EXPECT_EQ(failing_host::liveAllocations(), 0) << "allocation " << n;
    EXPECT_EQ(call.forest.x, votes.x) << "allocation " << n;
  }
  failing_host::failAllocation(0);
  engine::trainingClock = &std::time;
}
