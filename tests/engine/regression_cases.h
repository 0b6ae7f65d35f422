// Reference forests for the bit-for-bit regression check: a table of
// training calls (fixed clock second, datasets, option sets) followed by a
// forest prediction, and a 64-bit digest of the bytes of every result array
// they produce. The stored digests (fixtures/forest_regression.txt) of the
// exact path were taken from the engine before any speed work, those of the
// scalable path (cases "parallel_*": seeded training, whole or in merged
// parts, and prediction) from its engine before its work was moved onto
// one runner; every later engine must reproduce them exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace regression {

// Digest of one result array: its element count and FNV-1a over its bytes.
struct ArrayDigest {
  std::string array;
  std::size_t count;
  std::uint64_t digest;
};

// Names of the reference cases, in table order.
std::vector<std::string> caseNames();

// Runs case `name` (training, then prediction) and digests every result,
// including the next draw of the generator after each call, so that a change
// in the number of draws shows as well. `dataDir` holds the CSV datasets.
std::vector<ArrayDigest> runCase(const std::string &name, const std::string &dataDir);

// Reads a fixture file of lines "case array count digest" (digest in hex).
struct FixtureLine {
  std::string caseName;
  ArrayDigest digest;
};
std::vector<FixtureLine> readFixture(const std::string &path);

}  // namespace regression
