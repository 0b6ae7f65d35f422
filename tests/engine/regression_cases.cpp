// Reference cases of the bit-for-bit regression check (see
// regression_cases.h). Each case of the exact path trains with the clock
// stopped at a fixed second, so the stream and the forest are fixed, then
// classifies cases with classForest right after, continuing the same
// stream. Each case of the scalable path trains from a seed (whole, or in
// parts that are merged) and predicts with the forest on three threads.
#include "regression_cases.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "classRF.h"
#include "forest_builder.h"
#include "forest_harness.h"
#include "training_clock.h"

namespace regression {
namespace {

// Shared between runCase, which sets it before each exact-path training, and fixedClock, which
// reads it. It is one plain global, so exact-path cases have to run one after another.
std::time_t fixedSecond = 0;
// Keeps the contract of std::time, returning the value and also storing it when the pointer is not
// null, so it can stand in for std::time behind engine::trainingClock.
std::time_t fixedClock(std::time_t *out) {
  if (out != nullptr) *out = fixedSecond;
  return fixedSecond;
}

// Starting value and multiplier of the 64-bit FNV-1a hash. Every stored digest depends on both.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Hashes the raw bytes of the elements, not their values, so 0.0 and -0.0 give different digests
// and so do two doubles that differ in the last bit. The result also depends on the element type's
// width and byte order. The count is in elements, not bytes. An empty vector never enters the loop
// and yields count 0 with the unchanged starting value.
template <typename T, typename Allocator>
ArrayDigest digestOf(const std::string &name, const std::vector<T, Allocator> &values) {
  std::uint64_t hash = kFnvOffset;
  const auto *bytes = reinterpret_cast<const unsigned char *>(values.data());
  for (std::size_t i = 0; i < values.size() * sizeof(T); ++i) {
    // XOR before multiply is what makes this the 1a variant; swapping the two changes every
    // digest. The product wraps modulo 2^64, which is well defined for unsigned types.
    hash = (hash ^ bytes[i]) * kFnvPrime;
  }
  return {name, values.size(), hash};
}

// Deterministic integer stream for the synthetic datasets (SplitMix64).
class SyntheticStream {
 public:
  explicit SyntheticStream(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The state only ever advances by this constant. The mixing below works on the copy z and
    // never feeds back, so the n-th output depends on the seed and n alone.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be positive: zero would divide by zero. Each call uses exactly one
  // draw, whatever n is.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // Keeps the top 53 bits, which a double holds exactly, and divides by 2^53, so the result lies
  // in [0, 1) and never reaches 1.
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

 private:
  std::uint64_t state_;
};

// Numeric data with many ties: 8 variables of integer values 0..9, four
// classes decided by two sums, with 10 % label noise.
harness::Dataset tiedIntegers() {
  constexpr int kCases = 600, kVars = 8, kLevels = 10, kClasses = 4;
  SyntheticStream stream(11);
  harness::Dataset d;
  d.mdim = kVars;
  d.ncase = kCases;
  d.nclass = kClasses;
  // A category count of 1 marks a numeric variable; larger counts mark categorical ones.
  d.cat.assign(kVars, 1);
  for (int n = 0; n < kCases; ++n) {
    int row[kVars];
    // The whole row is drawn before the noise draws below. The order of draws defines the dataset,
    // so moving or adding one changes every later case and the digests built on them.
    for (int &v : row) v = stream.below(kLevels);
    for (int v : row) d.x.push_back(v);
    // Gives 0 to 3. For a row starting 6, 5, 2, 7 the sum 11 reaches 10 and adds 2, while 2 > 7
    // fails and adds 0, so the label is 2 and is stored as class 3.
    int label = (row[0] + row[1] >= kLevels ? 2 : 0) + (row[2] > row[3] ? 1 : 0);
    // The second draw happens only when the first one hits, and it may return the label already
    // held, so fewer than one label in ten really changes.
    if (stream.below(10) == 0) label = stream.below(kClasses);
    // Classes are stored from 1, while the arithmetic above counts from 0.
    d.cl.push_back(label + 1);
  }
  return d;
}

// Mixed data: three continuous variables, and categorical variables with 6,
// 12 and 32 categories whose left sets (category 32 included) decide the
// class together with the first continuous variable.
harness::Dataset mixedCategories(int nclass) {
  constexpr int kCases = 400;
  // The seed depends on the class count, so the two-class and three-class cases get different
  // predictors (seeds 25 and 26), not one dataset with relabelled cases.
  SyntheticStream stream(static_cast<std::uint64_t>(23 + nclass));
  harness::Dataset d;
  d.cat = {1, 6, 1, 12, 32, 1};
  d.mdim = static_cast<int>(d.cat.size());
  // Has to match the largest entry of d.cat above.
  d.maxcat = 32;
  d.ncase = kCases;
  d.nclass = nclass;
  for (int n = 0; n < kCases; ++n) {
    // One statement per draw fixes the order in which the stream is used. Category values get 1
    // added because categories are numbered from 1.
    const double u = stream.unit();
    const int c6 = 1 + stream.below(6);
    const double v = stream.unit() * 100.0;
    const int c12 = 1 + stream.below(12);
    const int c32 = 1 + stream.below(32);
    const double w = static_cast<double>(stream.below(5));
    d.x.insert(d.x.end(), {u, double(c6), v, double(c12), double(c32), w});
    // Counts how many of four conditions hold, so it is 0 to 4. With c12 = 9, c32 = 30, u = 0.5
    // and c6 = 2 the score is 3, which becomes class 2 of two (1 + 3 % 2) or class 1 of three (1 +
    // 3 % 3).
    int score =
        (c12 % 3 == 0 ? 1 : 0) + (c32 >= 29 ? 1 : 0) + (u > 0.7 ? 1 : 0) + (c6 == 2 ? 1 : 0);
    // About one case in eight gets a random score from 0 to 3 in place of the computed one.
    if (stream.below(8) == 0) score = stream.below(4);
    d.cl.push_back(1 + score % nclass);
  }
  return d;
}

// Wide data: `vars` variables of which every seventh is categorical (2 to
// 12 categories) when `categories`, the rest numeric; a third of the numeric
// ones take few integer values (many ties), the others are continuous. Three
// classes decided by a handful of the variables, with 10 % label noise.
harness::Dataset wideData(int vars, bool categories) {
  constexpr int kCases = 500, kClasses = 3;
  // Doubling the width and adding the flag gives every pair of arguments its own seed: 480 for 240
  // numeric variables, 301 for 150 with categories.
  SyntheticStream stream(static_cast<std::uint64_t>(vars * 2 + (categories ? 1 : 0)));
  harness::Dataset d;
  d.mdim = vars;
  d.ncase = kCases;
  d.nclass = kClasses;
  for (int m = 0; m < vars; ++m) {
    // Variable 6 is the first categorical one and gets 2 + 6 % 11 = 8 categories; variable 13 gets
    // 2 + 2 = 4.
    const int kind = categories && m % 7 == 6 ? 2 + m % 11 : 1;
    d.cat.push_back(kind);
    d.maxcat = std::max(d.maxcat, kind);
  }
  for (int n = 0; n < kCases; ++n) {
    std::vector<double> row(vars);
    for (int m = 0; m < vars; ++m) {
      // The categorical test comes first because a variable can satisfy both conditions: variable
      // 6 is also a multiple of 3 and becomes a tied numeric one when categories are off.
      if (d.cat[m] > 1) {
        row[m] = 1 + stream.below(d.cat[m]);
      } else if (m % 3 == 0) {
        row[m] = stream.below(6);
      } else {
        row[m] = stream.unit();
      }
    }
    d.x.insert(d.x.end(), row.begin(), row.end());
    // Variables 1 and 4 are continuous and variable 3 takes the integers 0 to 5, so both
    // conditions split the cases roughly in half and the label is 0, 1 or 2. The indices used here
    // and below need at least seven variables.
    int label = (row[1] + row[4] > 1.0 ? 1 : 0) + (row[3] >= 3 ? 1 : 0);
    // Categories 1 to 3 of variable 6 rotate the label, 0 to 1, 1 to 2 and 2 to 0, so its effect
    // shows only in combination with the other variables.
    if (categories && row[6] <= 3) label = (label + 1) % kClasses;
    if (stream.below(10) == 0) label = stream.below(kClasses);
    d.cl.push_back(label + 1);
  }
  return d;
}

// The last `testCases` cases of `data` as a test set, the rest for training.
void holdOutTail(const harness::Dataset &data, int testCases, harness::Dataset &train,
                 harness::Dataset &test) {
  std::vector<int> testRows;
  // Row numbers count from 1 and include the last case: 600 cases with 150 held out give rows 451
  // to 600.
  for (int r = data.ncase - testCases + 1; r <= data.ncase; ++r) testRows.push_back(r);
  harness::splitCases(data, testRows, train, test);
}

// What runCase asks of the prediction after training. The case table fills it by position and all
// members are bool, so reordering them would still compile but change the meaning of every entry.
// Entries that stop early, such as {false}, take the defaults for the rest.
struct Prediction {
  bool run = true;  // false when the forest is not kept
  bool keepPred = false, proximity = false, nodes = false;
  bool onTest = true;  // classify the test part, else the training cases
};

// One exact-path case, filled by position in the table below. The data function receives the data
// directory and fills the training and test parts.
struct Case {
  std::string name;
  std::time_t second;
  std::function<void(const std::string &, harness::Dataset &, harness::Dataset &)> data;
  bool withTest;   // hand the test part to training
  bool labelTest;  // with its labels
  harness::TrainOptions options;
  Prediction predict;
};

// Training and test part of a dataset by its split file.
auto splitOf(const std::string &stem) {
  // The stem is captured by value because the function is kept in a static table long after this
  // call has returned.
  return [stem](const std::string &dir, harness::Dataset &train, harness::Dataset &test) {
    harness::loadSplit(dir + "/" + stem, train, test);
  };
}

auto synthetic(std::function<harness::Dataset()> make, int testCases) {
  // The dataset is generated when the case runs, not when the table is built, so listing the case
  // names costs no data generation. The directory argument is ignored.
  return [make, testCases](const std::string &, harness::Dataset &train, harness::Dataset &test) {
    holdOutTail(make(), testCases, train, test);
  };
}

harness::TrainOptions opts(const std::function<void(harness::TrainOptions &)> &set) {
  // Starts from the harness defaults, so a case states only what it changes. A changed default
  // therefore reaches every case that does not set that option.
  harness::TrainOptions o;
  set(o);
  return o;
}

const std::vector<Case> &cases() {
  // Built once, on the first call, and never changed, so references into it stay valid for the
  // whole run. Names must be unique here and in parallelCases, because the lookups return the
  // first match.
  static const std::vector<Case> table = {
      {"iris_test_set",
       1700000000,
       splitOf("weka_iris"),
       true,
       true,
       opts([](auto &o) { o.ntree = 25; }),
       {true, true, true, true, true}},
      {"iris_small_nodes_mtry1",
       1700000123,
       splitOf("weka_iris"),
       false,
       false,
       opts([](auto &o) {
         o.ntree = 30;
         o.mtry = 1;
         o.nodesize = 5;
       }),
       {true, false, false, false, false}},
      {"glass_importance_local",
       1600000001,
       splitOf("weka_glass"),
       true,
       true,
       opts([](auto &o) {
         o.ntree = 20;
         o.mtry = 3;
         o.importance = true;
         o.localImportance = true;
         o.keepInbag = true;
       }),
       {true, true, false, false, true}},
      {"glass_oobprox_no_replace",
       1600000002,
       splitOf("weka_glass"),
       true,
       true,
       opts([](auto &o) {
         o.ntree = 15;
         o.proximity = true;
         o.oobProximity = true;
         o.replace = false;
         // Drawn without replacement, so the size has to stay within the number of training cases.
         o.sampsize = {120};
         o.nodesize = 2;
       }),
       {true, false, true, false, true}},
      {"glass_proximity_classwt",
       1600000003,
       splitOf("weka_glass"),
       true,
       true,
       opts([](auto &o) {
         o.ntree = 12;
         o.proximity = true;
         o.importance = true;
         o.classwt = {1.0, 2.0, 1.0, 3.0, 1.0, 0.5};
       }),
       {true, true, true, true, false}},
      {"votes_stratified_unlabelled",
       1500000000,
       splitOf("mlbench_HouseVotes84"),
       true,
       false,
       opts([](auto &o) {
         o.ntree = 20;
         o.stratify = true;
         // One sample size per stratum, unlike the single total of the unstratified cases.
         o.sampsize = {60, 50};
         o.cutoff = {0.4, 0.6};
         o.keepInbag = true;
       }),
       {true, false, false, true, true}},
      {"votes_stratified_no_replace",
       1500000777,
       splitOf("mlbench_HouseVotes84"),
       false,
       false,
       opts([](auto &o) {
         o.ntree = 20;
         o.stratify = true;
         o.replace = false;
         o.sampsize = {40, 40};
         o.importance = true;
       }),
       {true, true, true, true, false}},
      {"ties_all_variables_forest_not_kept",
       1400000000,
       synthetic(tiedIntegers, 150),
       true,
       true,
       opts([](auto &o) {
         o.ntree = 10;
         // Equals the number of variables in this dataset, so every variable is a candidate at
         // each split.
         o.mtry = 8;
         o.importance = true;
         // Goes together with the {false} below: without a kept forest there is nothing to predict
         // with, and runCase stops after the training digests.
         o.keepForest = false;
       }),
       {false}},
      {"ties_no_replace_test",
       1400000001,
       synthetic(tiedIntegers, 150),
       true,
       true,
       opts([](auto &o) {
         o.ntree = 15;
         o.mtry = 3;
         o.replace = false;
       }),
       {true, true, true, true, true}},
      {"categories_two_classes",
       1300000000,
       synthetic([] { return mixedCategories(2); }, 100),
       true,
       true,
       opts([](auto &o) {
         o.ntree = 15;
         o.mtry = 3;
         o.importance = true;
         o.proximity = true;
       }),
       {true, true, true, true, true}},
      {"categories_three_classes",
       1300000001,
       synthetic([] { return mixedCategories(3); }, 100),
       true,
       true,
       opts([](auto &o) {
         o.ntree = 6;
         o.mtry = 4;
         o.importance = true;
         o.localImportance = true;
       }),
       {true, true, false, true, true}},
      {"iris_unsupervised",
       1200000000,
       splitOf("weka_iris"),
       false,
       false,
       opts([](auto &o) {
         o.ntree = 15;
         // Unsupervised run: the forest learns to tell the data from an added second class, so no
         // test part is handed over and the prediction goes over the training cases.
         o.addClass = true;
         o.proximity = true;
         o.importance = true;
         o.keepInbag = true;
       }),
       {true, true, true, true, false}},
      {"wide_classwt_ties",
       1100000000,
       synthetic([] { return wideData(240, false); }, 100),
       true,
       true,
       opts([](auto &o) {
         o.ntree = 8;
         o.importance = true;
         // One weight for each of the three classes that wideData produces.
         o.classwt = {0.7, 1.3, 2.1};
       }),
       {true, true, true, true, true}},
      {"wide_categories_stratified_no_replace",
       1100000001,
       synthetic([] { return wideData(150, true); }, 100),
       true,
       true,
       opts([](auto &o) {
         o.ntree = 8;
         o.mtry = 5;
         o.replace = false;
         o.stratify = true;
         o.sampsize = {150};
         o.proximity = true;
         o.nodesize = 2;
       }),
       {true, true, true, true, true}},
  };
  return table;
}

// A call of the scalable path: the training part of the data, its test part
// (labelled) unless `withTest` is false, the problem with every feature the
// case turns on, trained whole or as three parts merged.
struct ParallelInputs {
  // Owns the storage that the problem refers to: problem holds raw pointers into cutoff and
  // strata. The struct therefore has to outlive the training and prediction calls, and a copy
  // would still point into the original.
  harness::Dataset train, test;
  std::vector<double> cutoff;
  std::vector<int> strata;
  parallel::TrainingProblem problem;
};

struct ParallelCase {
  std::string name;
  std::function<void(const std::string &, harness::Dataset &, harness::Dataset &)> data;
  bool withTest;
  bool merged;
  // Runs after runParallelCase has filled in the common settings, so it can override them.
  std::function<void(ParallelInputs &)> set;
};

const std::vector<ParallelCase> &parallelCases() {
  static const std::vector<ParallelCase> table = {
      {"parallel_glass_all_features", splitOf("weka_glass"), true, false,
       [](ParallelInputs &in) {
         in.problem.importance = true;
         in.problem.localImportance = true;
         in.problem.proximity = true;
         in.problem.keepInbag = true;
       }},
      {"parallel_votes_stratified_merged", splitOf("mlbench_HouseVotes84"), true, true,
       [](ParallelInputs &in) {
         // The labels serve as strata, giving one stratum per class. The pointer is taken after
         // the assignment because assigning may reallocate the vector.
         in.strata = in.train.cl;
         in.problem.strata = in.strata.data();
         in.problem.sampsize = {40, 40};
         in.problem.replace = false;
         in.problem.proximity = true;
         in.problem.oobProximity = true;
         in.problem.importance = true;
         in.problem.keepInbag = true;
       }},
      {"parallel_iris_unsupervised_merged", splitOf("weka_iris"), false, true,
       [](ParallelInputs &in) {
         in.problem.addClass = true;
         // The problem now has two classes, the data and the added one, so the cutoffs sized for
         // the dataset's own classes must be replaced by two entries and the pointer set again.
         in.problem.nclass = 2;
         in.cutoff = {0.5, 0.5};
         in.problem.cutoff = in.cutoff.data();
         in.problem.proximity = true;
         in.problem.importance = true;
       }},
      {"parallel_wide_categories_weighted", synthetic([] { return wideData(300, true); }, 100),
       true, false,
       [](ParallelInputs &in) {
         // Static because the problem keeps only the pointer, which is read after this function
         // has returned.
         static const double weights[] = {0.7, 1.3, 2.1};
         in.problem.classwt = weights;
         in.cutoff = {0.3, 0.3, 0.4};
         in.problem.cutoff = in.cutoff.data();
         in.problem.importance = true;
         in.problem.nodesize = 2;
       }},
  };
  return table;
}

// Null means the name is not in this table; runCase then looks among the exact-path cases.
const ParallelCase *findParallelCase(const std::string &name) {
  for (const ParallelCase &c : parallelCases()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::vector<ArrayDigest> runParallelCase(const ParallelCase &c, const std::string &dataDir) {
  constexpr int kTrees = 16;
  ParallelInputs in;
  c.data(dataDir, in.train, in.test);
  const harness::Dataset &train = in.train;
  // Equal cutoffs for all classes, for example 1/3 each for three. They are filled before the
  // problem is built from them.
  in.cutoff.assign(train.nclass, 1.0 / train.nclass);
  in.problem =
      harness::scalableProblem(train, train.nclass, in.cutoff, c.withTest ? &in.test : nullptr);
  parallel::TrainingProblem &p = in.problem;
  p.ntree = kTrees;
  // Seed, tree count and part boundaries are fixed, so the digests must not depend on which of the
  // two threads finishes a tree first.
  p.seed = 20261216;
  p.threads = 2;
  // Comes last so that the case's settings win over the defaults above.
  c.set(in);

  parallel::ForestResult f;
  if (c.merged) {
    std::vector<parallel::ForestPart> parts;
    // Both ends are inclusive. The ranges 0-4, 5-5 and 6-15 hold 5, 1 and 10 trees, covering all
    // 16 without gap or overlap, and the middle one exercises a part of a single tree.
    for (auto range : {std::pair<int, int>{0, 4}, {5, 5}, {6, kTrees - 1}}) {
      p.firstTree = range.first;
      p.lastTree = range.second;
      parts.push_back(parallel::trainPart(p));
    }
    f = parallel::mergeParts(p, parts);
  } else {
    f = parallel::trainForest(p);
  }
  // Copied into int so that the digest covers elements of that width, whatever type the forest
  // stores its offsets in.
  const std::vector<int> start(f.trees.start.begin(), f.trees.start.end());
  // Every array gets a digest whether or not the case asked for it. An empty one is recorded with
  // count 0, so an array that is unexpectedly filled or missing also shows up as a difference.
  std::vector<ArrayDigest> out = {digestOf("tree_start", start),
                                  digestOf("nodestatus", f.trees.nodestatus),
                                  digestOf("bestvar", f.trees.bestvar),
                                  digestOf("treemap", f.trees.treemap),
                                  digestOf("nodeclass", f.trees.nodeclass),
                                  digestOf("xbestsplit", f.trees.xbestsplit),
                                  digestOf("classwt", f.classwt),
                                  digestOf("outcl", f.outcl),
                                  digestOf("counttr", f.counttr),
                                  digestOf("errtr", f.errtr),
                                  digestOf("countts", f.countts),
                                  digestOf("outclts", f.outclts),
                                  digestOf("errts", f.errts),
                                  digestOf("imprt", f.imprt),
                                  digestOf("impsd", f.impsd),
                                  digestOf("impmat", f.impmat),
                                  digestOf("prox", f.prox),
                                  digestOf("proxts", f.proxts),
                                  digestOf("inbag", f.inbag)};
  const harness::Dataset &cases = c.withTest ? in.test : train;
  // With an added class the forest votes between two classes, whatever the dataset's own class
  // count is.
  const int nclass = p.addClass ? 2 : p.nclass;
  const parallel::Prediction predicted =
      parallel::predictForest(f.trees.view(), cases.x.data(), p.mdim, cases.ncase, p.cat, p.maxcat,
                              nclass, p.cutoff, true, true, true, 3);
  for (const ArrayDigest &d :
       {digestOf("predict_votes", predicted.votes), digestOf("predict_decided", predicted.decided),
        digestOf("predict_tree_class", predicted.treeClass),
        digestOf("predict_tree_node", predicted.treeNode),
        digestOf("predict_prox", predicted.prox)}) {
    out.push_back(d);
  }
  return out;
}

const Case &findCase(const std::string &name) {
  for (const Case &c : cases()) {
    if (c.name == name) return c;
  }
  // runCase searches the parallel table first, so a name unknown to both tables ends here.
  throw std::runtime_error("no regression case " + name);
}

}  // namespace

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const Case &c : cases()) names.push_back(c.name);
  for (const ParallelCase &c : parallelCases()) names.push_back(c.name);
  return names;
}

std::vector<ArrayDigest> runCase(const std::string &name, const std::string &dataDir) {
  // Parallel cases leave here, before the clock is touched, because they take their randomness
  // from the seed in the problem.
  if (const ParallelCase *parallel = findParallelCase(name)) {
    return runParallelCase(*parallel, dataDir);
  }
  const Case &c = findCase(name);
  harness::Dataset train, test;
  c.data(dataDir, train, test);

  // The second must be set before training starts, since the stopped clock is what fixes the
  // random stream.
  fixedSecond = c.second;
  engine::trainingClock = &fixedClock;
  harness::TrainedForest f =
      harness::trainForest(train, c.options, c.withTest ? &test : nullptr, c.labelTest);
  // The real clock is put back as soon as training ends; prediction continues the stream already
  // started.
  engine::trainingClock = &std::time;
  // Takes the next number of the stream, so its digest reveals a change in how many draws training
  // used even when the forest is the same. The draw itself moves the stream on by one, so removing
  // it would shift whatever prediction draws.
  const std::vector<double> drawAfterTraining{unif_rand()};

  // The names are the keys by which digests are matched with a fixture. x_after covers the
  // predictor array as training left it, so a change in what training writes into it is noticed as
  // well.
  std::vector<ArrayDigest> out = {digestOf("classwt", f.classwt),
                                  digestOf("outcl", f.outcl),
                                  digestOf("counttr", f.counttr),
                                  digestOf("ndbigtree", f.ndbigtree),
                                  digestOf("nodestatus", f.nodestatus),
                                  digestOf("bestvar", f.bestvar),
                                  digestOf("treemap", f.treemap),
                                  digestOf("nodeclass", f.nodeclass),
                                  digestOf("xbestsplit", f.xbestsplit),
                                  digestOf("prox", f.prox),
                                  digestOf("imprt", f.imprt),
                                  digestOf("impsd", f.impsd),
                                  digestOf("impmat", f.impmat),
                                  digestOf("errtr", f.errtr),
                                  digestOf("outclts", f.outclts),
                                  digestOf("countts", f.countts),
                                  digestOf("proxts", f.proxts),
                                  digestOf("errts", f.errts),
                                  digestOf("inbag", f.inbag),
                                  digestOf("x_after", f.x),
                                  digestOf("draw_after_training", drawAfterTraining)};
  if (!c.predict.run) return out;

  const harness::Prediction p = harness::predictForest(
      f, c.predict.onTest ? test : train, c.predict.keepPred, c.predict.proximity, c.predict.nodes);
  // The same probe after prediction, pinning the number of draws that prediction used, for
  // instance when breaking ties.
  const std::vector<double> drawAfterPrediction{unif_rand()};
  for (const ArrayDigest &d :
       {digestOf("predict_jet", p.jet), digestOf("predict_countts", p.countts),
        digestOf("predict_jts", p.jts), digestOf("predict_node", p.node),
        digestOf("predict_proxMat", p.proxMat),
        digestOf("draw_after_prediction", drawAfterPrediction)}) {
    out.push_back(d);
  }
  return out;
}

// Each line holds case name, array name, element count and digest, separated by white space, as in
// "some_case outcl 120 cbf29ce484222325". Lines are returned in file order, without checking for
// duplicates or unknown names.
std::vector<FixtureLine> readFixture(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<FixtureLine> lines;
  std::string text;
  while (std::getline(in, text)) {
    // The empty test must come first, before text[0] is looked at. Only a # in the first column
    // marks a comment, and a line of blanks is not skipped but fails as malformed below.
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    FixtureLine line;
    // std::hex stays in force once set, so it is placed after the count, which is decimal, and
    // before the digest. The stream is new for each line, so the setting does not carry over.
    fields >> line.caseName >> line.digest.array >> line.digest.count >> std::hex >>
        line.digest.digest;
    // Catches a missing field as well as a number that does not parse or does not fit its type.
    // Text after the fourth field is ignored.
    if (!fields) throw std::runtime_error("malformed fixture line: " + text);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace regression
