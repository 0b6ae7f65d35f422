// Bit-for-bit regression check of the whole engine: every reference case
// (regression_cases.cpp) is trained and predicted again, and the digest of
// each result array must equal the stored one. Speed work on the engine may
// change how results are computed, never a single bit of them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "regression_cases.h"

namespace {

const std::string kFixture = std::string(ENGINE_TEST_FIXTURES) + "/forest_regression.txt";

class ForestRegression : public ::testing::TestWithParam<std::string> {};

TEST_P(ForestRegression, EveryResultArrayMatchesTheReferenceBitForBit) {
  std::map<std::string, regression::ArrayDigest> expected;
  for (const auto &line : regression::readFixture(kFixture)) {
    if (line.caseName == GetParam()) expected[line.digest.array] = line.digest;
  }
  ASSERT_FALSE(expected.empty()) << "no reference for " << GetParam();

  const auto actual = regression::runCase(GetParam(), ENGINE_TEST_DATA);
  ASSERT_EQ(actual.size(), expected.size());
  for (const auto &d : actual) {
    const auto found = expected.find(d.array);
    ASSERT_NE(found, expected.end()) << d.array;
    EXPECT_EQ(d.count, found->second.count) << d.array;
    EXPECT_EQ(d.digest, found->second.digest) << d.array << " differs from the reference";
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceCases, ForestRegression,
                         ::testing::ValuesIn(regression::caseNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                           return info.param;
                         });

}  // namespace
