// Native tests of the modules' argument checks, run on plain views without
// Octave: a small valid training call and a small valid forest, each broken
// in one place per case; the check must name the right reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "available_memory.h"
#include "fit_arguments.h"
#include "vote_arguments.h"

namespace {

using checks::ArrayView;
using checks::HostClass;

// The view borrows the vector's storage, so the vector must outlive the view and must not be
// resized while the view is in use. The shape is taken as given and not compared with the vector's
// size.
ArrayView doubleView(std::vector<double> &values, std::size_t rows, std::size_t cols) {
  return {HostClass::kDouble, false, false, rows, cols, values.data()};
}

ArrayView int32View(std::vector<std::int32_t> &values, std::size_t rows, std::size_t cols) {
  return {HostClass::kInt32, false, false, rows, cols, values.data()};
}

// Storage and views of a training call: 2 variables (the second categorical
// with 3 categories), 4 cases of 2 classes, no test set.
struct FitCall {
  // Stored case by case: variable v of case k (both from 1) is at x[2 * (k - 1) + v - 1]. So x[1]
  // is the categorical value of case 1 and x[2] the numeric value of case 2, which is how the
  // refusal cases below pick their target.
  std::vector<double> x{0.5, 1, 1.5, 2, 2.5, 3, 3.5, 3};
  std::vector<std::int32_t> y{1, 1, 2, 2};
  std::vector<double> nclass{2}, ntree{5}, mtry{1}, nSize{4}, pSize{2}, nsample{4}, test{0}, nts{0},
      verbose{0}, classwt{1, 1}, cutoff{0.5, 0.5}, xts{0};
  std::vector<std::int32_t> cat{1, 3}, maxcat{3}, sampsize{4}, strata{1, 1, 2, 2},
      options{0, 0, 0, 0, 0, 0, 1, 1, 0, 0}, ipi{0}, nodesize{1}, nsum{4}, yts{0};
  // Unknown by default, so a test that does not set it is not refused for want of total memory.
  // The limit on a single result's size still applies, as the case with the huge forest shows.
  std::uint64_t availableBytes = checks::kUnknownMemory;

  // Shapes of the vector arguments follow the current sizes, so a test can resize a field and have
  // the check see it. The counts such as nsample are separate fields: a test that changes the
  // number of cases must change x, y and nsample together.
  void view(ArrayView (&a)[checks::kFitArgumentCount]) {
    using namespace checks;
    a[kFitX] = doubleView(x, 2, x.size() / 2);
    a[kFitY] = int32View(y, y.size(), 1);
    a[kFitNclass] = doubleView(nclass, 1, 1);
    a[kFitNtree] = doubleView(ntree, 1, 1);
    a[kFitMtry] = doubleView(mtry, 1, 1);
    a[kFitCat] = int32View(cat, cat.size(), 1);
    a[kFitMaxcat] = int32View(maxcat, 1, 1);
    a[kFitSampsize] = int32View(sampsize, sampsize.size(), 1);
    a[kFitStrata] = int32View(strata, strata.size(), 1);
    a[kFitOptions] = int32View(options, 1, options.size());
    a[kFitIpi] = int32View(ipi, 1, 1);
    a[kFitClasswt] = doubleView(classwt, classwt.size(), 1);
    a[kFitCutoff] = doubleView(cutoff, cutoff.size(), 1);
    a[kFitNodesize] = int32View(nodesize, 1, 1);
    a[kFitNsum] = int32View(nsum, 1, 1);
    a[kFitNSize] = doubleView(nSize, 1, 1);
    a[kFitPSize] = doubleView(pSize, 1, 1);
    a[kFitNsample] = doubleView(nsample, 1, 1);
    a[kFitTestAvailable] = doubleView(test, 1, 1);
    // Without a test set xts holds one value, and 1 / 2 in integers gives 0 columns: an empty 2 x
    // 0 matrix.
    a[kFitXts] = doubleView(xts, 2, xts.size() / 2);
    a[kFitYts] = int32View(yts, yts.size(), 1);
    a[kFitNts] = doubleView(nts, 1, 1);
    a[kFitVerbose] = doubleView(verbose, 1, 1);
  }

  // Returns an empty string when the call is accepted, otherwise the identifier, a space and the
  // message. The views are rebuilt on each call, so one FitCall can be changed and checked again.
  // The plan is filled for the caller to inspect.
  std::string check(checks::FitPlan &plan, int nlhs = 22) {
    ArrayView a[checks::kFitArgumentCount];
    view(a);
    const auto error = checks::checkFitArguments(a, nlhs, availableBytes, plan);
    return error ? error->id + " " + error->message : "";
  }
};

// The expected 67 nodes agree with 2 * (nsum / nodesize) + 1 in integer division: 100 / 3 is 33,
// and 2 * 33 + 1 is 67. The default call gives 2 * (4 / 1) + 1 = 9 in the same way.
TEST(FitArguments, ValidCallGivesTheSizesOfTheCall) {
  FitCall call;
  call.nsum = {100};
  call.nodesize = {3};
  checks::FitPlan plan;
  ASSERT_EQ(call.check(plan), "");
  EXPECT_EQ(plan.nrnodes, 67);
  EXPECT_EQ(plan.classCount, 2);
  EXPECT_EQ(plan.nts, 1);  // placeholder without a test set
  const checks::FitShapes shapes = checks::fitResultShapes(plan);
  EXPECT_EQ(shapes[checks::kResTreemap].rows, 67u);
  // Two daughter columns for each of the 5 trees.
  EXPECT_EQ(shapes[checks::kResTreemap].cols, 10u);
}

// With nclass 1 the tables are still sized for two classes, so the error table has 2 + 1 = 3 rows,
// and the two class weights left from the default call are the right number. A single weight is
// then refused for its size.
TEST(FitArguments, OneClassIsSizedWithTheDriversTwoClasses) {
  FitCall call;
  call.nclass = {1};
  call.y = {1, 1, 1, 1};
  checks::FitPlan plan;
  ASSERT_EQ(call.check(plan), "");
  EXPECT_EQ(plan.classCount, 2);
  EXPECT_EQ(checks::fitResultShapes(plan)[checks::kResErrtr].rows, 3u);
  call.classwt = {1};
  EXPECT_NE(call.check(plan).find("sylvafit:wrongSize"), std::string::npos);
}

// The bytes a refusal for want of memory names as the call's need.
std::uint64_t neededBytes(const std::string &refusal) {
  // Must match the refusal up to the number, including the identifier and the space that
  // FitCall::check puts before the message.
  const std::string lead = "sylvafit:tooLarge the results and working tables of this call need ";
  // Returns 0 for an accepted call or a refusal for another reason, so callers can tell that no
  // need was named.
  if (refusal.rfind(lead, 0) != 0) return 0;
  // stoull stops at the first character that is no digit, so the text after the number does no
  // harm.
  return std::stoull(refusal.substr(lead.size()));
}

// One byte of memory forces a refusal whose message gives the total. The limit is then tested on
// both sides: exactly that many bytes are enough, one byte less is refused with the same total.
// Later steps change the call and compare the new total with the first one, so each difference
// accounts for the arrays that grew.
TEST(FitArguments, RefusesACallWhoseArraysTogetherExceedTheMemoryAvailable) {
  FitCall call;
  checks::FitPlan plan;
  call.availableBytes = 1;
  const std::uint64_t needed = neededBytes(call.check(plan));
  ASSERT_GT(needed, 0u) << call.check(plan);
  call.availableBytes = needed;
  EXPECT_EQ(call.check(plan), "");
  call.availableBytes = needed - 1;
  EXPECT_EQ(neededBytes(call.check(plan)), needed);

  // One more tree adds its node arrays (nrnodes = 9 nodes of xbestsplit,
  // two treemap entries, nodestatus, nodeclass and bestvar: 28 bytes each),
  // its node count and a column of the two error tables (3 classes' rates).
  call.ntree = {6};
  // Back to one byte, so that the larger calls below are refused and name their totals. The extra
  // tree costs 252 + 4 + 48 = 304 bytes.
  call.availableBytes = 1;
  EXPECT_EQ(neededBytes(call.check(plan)), needed + 9 * 28 + 4 + 2 * 3 * 8);
  // Training without labels doubles the cases: 4 more for outcl (int32),
  // 2 x 4 more votes (int32), 3 int tables of 2 x 4 more cells, and the
  // private copy of the whole 2 x 8 x.
  call.ntree = {5};
  // ntree is back at 5, so the difference is measured from the first total. nsum and nodesize stay
  // as they were, so the node arrays do not grow; the added bytes are 16 + 32 + 96 + 128 = 272.
  call.options[forest::kAddClass] = 1;
  call.nsample = {8};
  call.x.resize(16, 1);
  call.y = {1, 1, 1, 1, 2, 2, 2, 2};
  EXPECT_EQ(neededBytes(call.check(plan)), needed + 4 * 4 + 8 * 4 + 3 * 8 * 4 + 16 * 8);
}

TEST(AvailableMemory, AddsFreeSwapToTheAvailableMemory) {
  struct Case {
    const char *meminfo;
    std::uint64_t expected;
  };
  // The values are in kB and the result in bytes: 1000 + 24 kB give 1024 * 1024. A missing
  // SwapFree counts as 0, but without a readable MemAvailable the answer is unknown even when the
  // swap is known. The largest 64-bit number of kB would overflow when multiplied by 1024 and is
  // reported as unknown too.
  const std::vector<Case> cases{
      {"MemTotal: 9000 kB\nMemFree: 10 kB\nMemAvailable:    1000 kB\nSwapTotal: 50 kB\n"
       "SwapFree:  24 kB\n",
       1024 * 1024},
      {"MemAvailable: 1000 kB\n", 1000 * 1024},
      {"MemTotal: 9000 kB\nSwapFree: 24 kB\n", checks::kUnknownMemory},
      {"MemAvailable: lots\n", checks::kUnknownMemory},
      {"MemAvailable: 18446744073709551615 kB\n", checks::kUnknownMemory},
      {"", checks::kUnknownMemory},
  };
  for (const Case &c : cases)
    EXPECT_EQ(checks::availableMemoryFrom(c.meminfo), c.expected) << c.meminfo;
  // Reads the machine the test runs on, so no exact value can be expected.
  EXPECT_GT(checks::availableMemory(), 0u);
}

struct FitCase {
  const char *name;
  // Applied to a fresh valid call, so the refusal can come only from what this function changes.
  std::function<void(FitCall &)> change;
  const char *expected;  // identifier, then a piece of the message
};

// Each case breaks a valid call and compares the start of the outcome with the expected text.
// Where a change would upset other arguments, the case adjusts them too, so that the check reaches
// the reason under test.
TEST(FitArguments, RefusesEachBrokenArgumentWithItsReason) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<FitCase> cases = {
      {"categorical value truncating to 0", [](FitCall &c) { c.x[1] = 0.9; },
       "sylvafit:badCategory argument 1 (x) holds 0.9 for categorical variable 2 of case 1"},
      {"categorical value above cat", [](FitCall &c) { c.x[3] = 4; }, "sylvafit:badCategory"},
      {"infinite numeric training value", [inf](FitCall &c) { c.x[2] = -inf; },
       "sylvafit:badValue argument 1 (x) holds -inf for variable 1 of case 2"},
      {"node capacity beyond int32", [](FitCall &c) { c.nsum = {2147483647}; },
       "sylvafit:tooLarge argument 15 (nsum)"},
      {"forest arrays beyond any allocation",
       [](FitCall &c) {
         // The node capacity 2 * 2^29 + 1 still fits an int32, and ntree is one below the value
         // refused in the next case, so both pass on their own. Their product is 2^61 - 2 cells,
         // which at 8 bytes each is 2^64 - 16 bytes: the size of the result itself has to be
         // refused.
         c.nsum = {1 << 29};
         c.ntree = {2147483646};
       },
       "sylvafit:tooLarge the result xbestsplit"},
      {"ntree at the int32 limit", [](FitCall &c) { c.ntree = {2147483647}; },
       "sylvafit:badValue argument 4 (ntree)"},
      {"addclass with stratify",
       [](FitCall &c) {
         // Sizes and labels are made valid for eight cases, so what remains to refuse is the pair
         // of options.
         c.options[forest::kAddClass] = 1;
         c.options[forest::kStratify] = 1;
         c.nsample = {8};
         c.x.resize(16, 1);
         c.y = {1, 1, 1, 1, 2, 2, 2, 2};
       },
       "sylvafit:badOptions"},
      {"draws from an empty stratum",
       [](FitCall &c) {
         // The strata labels are 1 and 2, so a third sample size names a stratum without cases.
         // The 0 for stratum 2 is accepted; the refusal names element 3.
         c.options[forest::kStratify] = 1;
         c.sampsize = {2, 0, 1};
       },
       "sylvafit:badSample argument 8 (sampsize) element 3 asks for 1 draws from stratum 3"},
      {"more draws than a stratum holds without replacement",
       [](FitCall &c) {
         // Each stratum holds 2 cases. Drawing 2 from the first uses it up exactly and is allowed,
         // while 3 from the second is one too many.
         c.options[forest::kStratify] = 1;
         c.options[forest::kReplace] = 0;
         c.sampsize = {2, 3};
       },
       "sylvafit:badSample argument 8 (sampsize) element 2 asks for 3 draws without "
       "replacement from a stratum of 2 cases"},
      {"stratum label beyond the sample sizes",
       [](FitCall &c) {
         // One sample size means one stratum, so the first label 2, at element 3 of strata, is out
         // of range.
         c.options[forest::kStratify] = 1;
         c.sampsize = {2};
       },
       "sylvafit:badLabel argument 9 (strata) element 3 is 2"},
      {"all-zero user class weights",
       [](FitCall &c) {
         c.ipi = {1};
         c.classwt = {0, 0};
       },
       "sylvafit:badValue argument 12 (classwt) sums to 0"},
      {"test labels outside the classes",
       [](FitCall &c) {
         // The single test case is valid in itself (0 for the numeric variable, category 1), which
         // leaves label 3 of 2 classes as the reason.
         c.test = {1};
         c.nts = {1};
         c.xts = {0, 1};
         c.yts = {3};
       },
       "sylvafit:badLabel argument 21 (yts)"},
      {"a 23rd result", [](FitCall &) {}, "sylvafit:resultCount"},
      {"two unreadable counts: the one read first",
       [inf](FitCall &c) {
         // Both scalars are unreadable, and the refusal must name mtry, which comes before pSize
         // in the argument list. The order of these two assignments plays no part.
         c.pSize = {inf};
         c.mtry = {std::nan("")};
       },
       "sylvafit:badValue argument 5 (mtry)"},
  };
  for (const FitCase &test : cases) {
    FitCall call;
    test.change(call);
    checks::FitPlan plan;
    // The number of results is not a field of FitCall, so this case is recognised by its expected
    // text and asks for one result more than the 22 allowed.
    const int nlhs = std::string(test.expected) == "sylvafit:resultCount" ? 23 : 22;
    const std::string outcome = call.check(plan, nlhs);
    // rfind with position 0 can match only at the start, so this tests for a prefix and the rest
    // of the message is left open.
    EXPECT_EQ(outcome.rfind(test.expected, 0), 0u) << test.name << ": " << outcome;
  }
}

TEST(FitArguments, TestSetMayHoldNanAndInfInNumericVariables) {
  FitCall call;
  call.test = {1};
  call.nts = {2};
  // Case 1 is (NaN, 1) and case 2 is (infinity, 3.7). The category 3.7 is accepted because it
  // truncates to 3, the highest category; infinity would be refused in a numeric variable of the
  // training data.
  call.xts = {std::nan(""), 1, std::numeric_limits<double>::infinity(), 3.7};
  call.yts = {1, 2};
  checks::FitPlan plan;
  EXPECT_EQ(call.check(plan), "");
  call.xts[1] = std::nan("");  // categorical: refused
  EXPECT_EQ(call.check(plan).rfind("sylvafit:badCategory argument 20 (xts)", 0), 0u);
}

// A forest of two trees in slots of 5 nodes over 2 variables (the second
// categorical with 3 categories): tree 1 splits node 1 on variable 1 and
// node 2 on variable 2; tree 2 is a single leaf.
struct VoteCall {
  std::vector<double> x{0.5, 1, 2.5, 3};
  std::vector<double> nrnodes{5}, ntree{2}, nclass{2}, keepPred{0}, proximity{0}, nodes{0},
      maxcat{3}, pid{0}, cutoff{0.5, 0.5};
  // Each tree owns five consecutive entries. Node 1 of tree 1 splits its numeric variable at 1.5;
  // the 5 of node 2 is a category set, binary 101, with bits 0 and 2 standing for categories 1 and
  // 3.
  std::vector<double> xbestsplit{1.5, 5, 0, 0, 0, 0, 0, 0, 0, 0};
  // Two daughters per node, ten entries per tree: node n of tree 1 has its pair at 2 * (n - 1), so
  // node 1 leads to 2 and 3, and node 2 to 4 and 5. Leaves and unused nodes hold 0.
  std::vector<std::int32_t> treemap{2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // 1 marks a split, -1 a leaf and 0 an unused node. Index 5 is the root of tree 2, so clearing it
  // makes that slot look empty.
  std::vector<std::int32_t> nodestatus{1, 1, -1, -1, -1, -1, 0, 0, 0, 0};
  std::vector<std::int32_t> nodeclass{0, 0, 2, 1, 2, 1, 0, 0, 0, 0};
  std::vector<std::int32_t> bestvar{1, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::int32_t> ndbigtree{5, 1};
  std::vector<std::int32_t> cat{1, 3};

  // Returns an empty string or the refusal, as FitCall::check does. The forest arrays have fixed 5
  // x 2 shapes, except that treemap takes its length from the vector, so a test can shorten it.
  std::string check(int nrhs = 17) {
    using namespace checks;
    ArrayView a[kVoteArgumentCount];
    a[kVoteX] = doubleView(x, 2, x.size() / 2);
    a[kVoteNrnodes] = doubleView(nrnodes, 1, 1);
    a[kVoteNtree] = doubleView(ntree, 1, 1);
    a[kVoteXbestsplit] = doubleView(xbestsplit, 5, 2);
    a[kVotePid] = doubleView(pid, 1, 1);
    a[kVoteCutoff] = doubleView(cutoff, cutoff.size(), 1);
    a[kVoteTreemap] = int32View(treemap, treemap.size(), 1);
    a[kVoteNodestatus] = int32View(nodestatus, 5, 2);
    a[kVoteNodeclass] = int32View(nodeclass, 5, 2);
    a[kVoteBestvar] = int32View(bestvar, 5, 2);
    a[kVoteNdbigtree] = int32View(ndbigtree, 1, ndbigtree.size());
    a[kVoteNclass] = doubleView(nclass, 1, 1);
    a[kVoteKeepPred] = doubleView(keepPred, 1, 1);
    a[kVoteProximity] = doubleView(proximity, 1, 1);
    a[kVoteNodes] = doubleView(nodes, 1, 1);
    a[kVoteCat] = int32View(cat, cat.size(), 1);
    a[kVoteMaxcat] = doubleView(maxcat, 1, 1);
    VotePlan plan;
    const auto error = checkVoteArguments(a, nrhs, 5, plan);
    return error ? error->id + " " + error->message : "";
  }
};

struct VoteCase {
  const char *name;
  std::function<void(VoteCall &)> change;
  const char *expected;
};

TEST(VoteArguments, AcceptsAValidForest) {
  VoteCall call;
  EXPECT_EQ(call.check(), "");
  call.xbestsplit[1] = -2147483648.0 + 5;  // a set with bit 31: negative, still bits 0 and 2
  EXPECT_NE(call.check(), "");             // bit 31 is above the 3 categories
  // With 32 categories every 32-bit word is a set, in its signed form (as
  // training stores it) or its unsigned form.
  call.cat[1] = 32;
  // maxcat must be raised together with cat, since a maxcat below the largest category count is
  // refused.
  call.maxcat = {32};
  // The words are bit 31 alone, all 32 bits in signed form, and all 32 bits in unsigned form.
  for (double word : {-2147483648.0, -1.0, 4294967295.0}) {
    call.xbestsplit[1] = word;
    EXPECT_EQ(call.check(), "") << word;
  }
}

TEST(VoteArguments, RefusesEachBrokenForestWithItsReason) {
  // Some of the values: a binary tree has an odd number of nodes, because each split adds two, so
  // 4 is refused. With 3 nodes in tree 1, daughters 4 and 5 of node 2 lie outside it. The set 8
  // has bit 3, a fourth category where the variable has three. 2^40 + 5 and -2^32 + 5 both have 5
  // in their low 32 bits, so the range must be checked before the word is narrowed. The category
  // 3.5 + 1 truncates to 4, above 3.
  const std::vector<VoteCase> cases = {
      {"even node count", [](VoteCall &c) { c.ndbigtree[0] = 4; },
       "sylvavote:badForest argument 11 (ndbigtree) gives tree 1 4 nodes"},
      {"node count above the capacity", [](VoteCall &c) { c.ndbigtree[1] = 7; },
       "sylvavote:badForest argument 11 (ndbigtree) gives tree 2 7 nodes"},
      {"daughter pointing back to its parent", [](VoteCall &c) { c.treemap[2] = 2; },
       "sylvavote:badForest argument 7 (treemap) gives node 2 of tree 1 the daughters 2 and 5"},
      {"daughter beyond the tree", [](VoteCall &c) { c.ndbigtree[0] = 3; },
       "sylvavote:badForest argument 7 (treemap) gives node 2 of tree 1"},
      {"split variable 0", [](VoteCall &c) { c.bestvar[0] = 0; },
       "sylvavote:badForest argument 10 (bestvar)"},
      {"category above the variable's count", [](VoteCall &c) { c.xbestsplit[1] = 8; },
       "sylvavote:badForest argument 4 (xbestsplit) holds a category set at node 2 of tree 1"},
      {"category set that is no number", [](VoteCall &c) { c.xbestsplit[1] = std::nan(""); },
       "sylvavote:badForest argument 4 (xbestsplit)"},
      // Words whose low 32 bits alone would pass as the set {1, 3}.
      {"category set beyond 32 bits", [](VoteCall &c) { c.xbestsplit[1] = 0x10000000005p0; },
       "sylvavote:badForest argument 4 (xbestsplit) holds 1099511627781 at node 2 of tree 1, "
       "which is no 32-bit category set"},
      {"category set below -2^31", [](VoteCall &c) { c.xbestsplit[1] = -4294967291.0; },
       "sylvavote:badForest argument 4 (xbestsplit) holds -4294967291 at node 2 of tree 1"},
      {"leaf class above nclass", [](VoteCall &c) { c.nodeclass[3] = 3; },
       "sylvavote:badForest argument 9 (nodeclass) gives leaf 4 of tree 1 the class 3"},
      {"open node", [](VoteCall &c) { c.nodestatus[2] = 2; },
       "sylvavote:badForest argument 8 (nodestatus) gives node 3 of tree 1 the status 2"},
      {"forest kept in one slot", [](VoteCall &c) { c.nodestatus[5] = 0; },
       "sylvavote:forestNotKept argument 8 (nodestatus) holds no tree in slot 2"},
      {"case with a category code out of range", [](VoteCall &c) { c.x[3] = 3.5 + 1; },
       "sylvavote:badCategory argument 1 (X)"},
      {"maxcat below the largest category count", [](VoteCall &c) { c.maxcat = {2}; },
       "sylvavote:badCategory argument 17 (maxcat)"},
      {"treemap one element short", [](VoteCall &c) { c.treemap.pop_back(); },
       "sylvavote:wrongSize argument 7 (treemap)"},
      {"two unreadable scalars: the one read first",
       [](VoteCall &c) {
         // maxcat is the last argument and ntree the third, so the refusal must name ntree
         // although both are unreadable.
         c.maxcat = {std::nan("")};
         c.ntree = {std::nan("")};
       },
       "sylvavote:badValue argument 3 (ntree)"},
  };
  for (const VoteCase &test : cases) {
    VoteCall call;
    test.change(call);
    const std::string outcome = call.check();
    EXPECT_EQ(outcome.rfind(test.expected, 0), 0u) << test.name << ": " << outcome;
  }
}

TEST(VoteArguments, NumericCasesMayBeNanOrInfinite) {
  VoteCall call;
  // Indexes 0 and 2 are the numeric variable of the two cases; the categorical values at 1 and 3
  // stay valid.
  call.x[0] = std::nan("");
  call.x[2] = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(call.check(), "");
}

// The views are complete and valid, so the count alone must cause the refusal. The whole message
// is compared here, not just its start.
TEST(VoteArguments, CountsArgumentsBeforeLookingAtThem) {
  VoteCall call;
  EXPECT_EQ(call.check(16), "sylvavote:argumentCount takes 17 arguments, not 16");
}

}  // namespace
