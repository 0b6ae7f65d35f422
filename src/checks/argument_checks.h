// Checks shared by the argument checking of every module: host class and
// element count of an argument, scalar reading with truncation toward zero,
// class labels, category counts and category codes of a data matrix
// (variables in rows, cases in columns), cutoffs, and the sizes of the
// arrays a call will create. A failed check throws `ArgumentError`;
// `checkFitArguments` and `checkVoteArguments` catch it and hand it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "argument_view.h"

namespace checks {

// Suffixes of the error identifiers ("<module>:<reason>").
namespace reason {
constexpr const char *kResultCount = "resultCount";
constexpr const char *kArgumentCount = "argumentCount";
constexpr const char *kWrongClass = "wrongClass";
constexpr const char *kWrongSize = "wrongSize";
constexpr const char *kBadValue = "badValue";
constexpr const char *kBadLabel = "badLabel";
constexpr const char *kBadCategory = "badCategory";
constexpr const char *kBadSample = "badSample";
constexpr const char *kBadOptions = "badOptions";
constexpr const char *kTooLarge = "tooLarge";
constexpr const char *kBadForest = "badForest";
constexpr const char *kForestNotKept = "forestNotKept";
constexpr const char *kPartsMismatch = "partsMismatch";
}  // namespace reason

// Largest value of an int32 argument or count, the engine's index type.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// An argument as messages name it: 1-based position and name.
struct ArgumentSite {
  const char *module;
  int position;
  const char *name;
};

// Throws the error "<module>:<reason>" with the message
// "<module>: argument <position> (<name>) <formatted text>".
[[noreturn]] void refuse(const ArgumentSite &site, const char *why, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Throws "<module>:<reason>" with "<module>: <formatted text>".
[[noreturn]] void refuseCall(const char *module, const char *why, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// The arguments of one module as its messages name them: the module and
// the name of each argument by 0-based position.
struct ModuleArguments {
  const char *module;
  const char *const *names;

  ArgumentSite site(int argument) const { return {module, argument + 1, names[argument]}; }
};

// Real, full array of the given class (double or int32), any size.
void requireDoubleArray(const ArgumentSite &site, const ArrayView &view);
void requireInt32Array(const ArgumentSite &site, const ArrayView &view);

// Exactly `count` elements; `meaning` says where the count comes from.
void requireElementCount(const ArgumentSite &site, const ArrayView &view, std::size_t count,
                         const char *meaning);

// `rows` x `cols` exactly.
void requireShape(const ArgumentSite &site, const ArrayView &view, std::size_t rows,
                  std::size_t cols, const char *meaning);

// The class first, then the count or the shape: a real, full double or
// int32 array of exactly `count` elements, or a double array of `rows` x
// `cols`.
void requireDoubleElements(const ArgumentSite &site, const ArrayView &view, std::size_t count,
                           const char *meaning);
void requireInt32Elements(const ArgumentSite &site, const ArrayView &view, std::size_t count,
                          const char *meaning);
void requireDoubleShape(const ArgumentSite &site, const ArrayView &view, std::size_t rows,
                        std::size_t cols, const char *meaning);

// A scalar read the way mxGetScalar reads it: one element of any real, full
// numeric or logical class, finite, truncated toward zero, within int32.
int readScalarCount(const ArgumentSite &site, const ArrayView &view);

// First element of a real, full int32 array with at least one element.
int readFirstInt32(const ArgumentSite &site, const ArrayView &view);

// How a module reads a count of its plan from an argument: as a scalar
// (readScalarCount) or as the first element of an int32 array
// (readFirstInt32).
enum class CountReading { kScalar, kFirstInt32 };

// One count of a module's plan: the argument (0-based position) it is read
// from, how, and the member of the plan it goes to.
template <typename Plan>
struct PlanCount {
  int argument;
  CountReading reading;
  int Plan::*count;
};

int readCount(const ArgumentSite &site, const ArrayView &view, CountReading reading);

// Reads the counts of `plan` in the order of `counts`, so that of several
// unreadable arguments the first in that order is the one refused.
template <typename Plan, std::size_t N>
void readPlanCounts(const ModuleArguments &arguments, const ArrayView *args,
                    const PlanCount<Plan> (&counts)[N], Plan &plan) {
  for (const PlanCount<Plan> &c : counts) {
    plan.*c.count = readCount(arguments.site(c.argument), args[c.argument], c.reading);
  }
}

// Refuses with "<module>:badValue" and "is <value>; <need>" a count below
// `minimum`.
void requireAtLeast(const ArgumentSite &site, int value, int minimum, const char *need);

// Every element of an int32 label vector lies in 1..nclass.
void checkLabels(const ArgumentSite &site, const ArrayView &labels, int nclass);

// A label vector argument: a real, full int32 array of `count` elements,
// each in 1..nclass.
void checkLabelVector(const ArgumentSite &site, const ArrayView &labels, std::size_t count,
                      const char *meaning, int nclass);

// `cat` entries are 1 (numeric) or 2..32; returns the largest entry (1 when
// there is none).
int checkCategoryCounts(const ArgumentSite &site, const ArrayView &cat);

// `maxcat` lies between the largest `cat` entry and 32.
void checkMaxcat(const ArgumentSite &site, int maxcat, int largestCat);

// The category counts argument `cat` (a real, full int32 array of `count`
// elements, each 1 or 2..32) and `maxcat` beside it.
void checkCategoryArguments(const ArgumentSite &catSite, const ArrayView &cat, std::size_t count,
                            const char *meaning, const ArgumentSite &maxcatSite, int maxcat);

// Checks the first `ncase` columns of the data matrix `x` (one row per
// variable): a categorical value must truncate to a code in 1..cat(m); a
// numeric value must be finite when `numericFinite`.
void checkCaseValues(const ArgumentSite &site, const ArrayView &x, std::size_t ncase,
                     const std::int32_t *cat, bool numericFinite);

// Every cutoff is finite and positive (`count` elements, already checked).
void checkCutoffs(const ArgumentSite &site, const ArrayView &cutoff);

// A cutoff argument: a real, full double array of one cutoff per class
// (`nclass`), each finite and positive.
void checkCutoffVector(const ArgumentSite &site, const ArrayView &cutoff, std::size_t nclass);

// User class weights (a real, full double array, its count already
// checked): every weight finite and >= 0, their sum finite and > 0.
void checkClassWeights(const ArgumentSite &site, const ArrayView &classwt);

// The cases of each stratum: every element of the int32 label vector
// `strata` lies in 1..nstrata; returns the number of cases per stratum.
std::vector<std::int64_t> countStrata(const ArgumentSite &site, const ArrayView &strata,
                                      std::size_t nstrata);

// Element `index` (0-based) of a sample size, `draws` draws from the
// `available` cases of its stratum (of all cases when not `stratified`):
// not negative, none from an empty stratum, and without replacement no
// more than it holds.
void checkDrawCount(const ArgumentSite &site, int draws, std::size_t index, std::int64_t available,
                    bool replace, bool stratified);

// Elements of a rows x cols array, or a value above `kMaxArrayBytes` when
// the product overflows.
std::uint64_t elementCount(std::uint64_t rows, std::uint64_t cols);

// Largest array in bytes a module creates; larger requests are refused
// before anything is allocated.
constexpr std::uint64_t kMaxArrayBytes = static_cast<std::uint64_t>(PTRDIFF_MAX);

// Refuses an array of `elements` elements of `elementSize` bytes that no
// allocation can hold.
void requireAllocatable(const char *module, const char *what, std::uint64_t elements,
                        std::size_t elementSize);

// The same for every result of a call: `names[r]` names `shapes[r]`.
void requireAllocatableResults(const char *module, const ResultShape *shapes,
                               const char *const *names, std::size_t count);

// Bytes of `elements` elements of `elementSize` bytes, and the sum of two
// byte counts, both saturating at UINT64_MAX.
std::uint64_t byteCount(std::uint64_t elements, std::size_t elementSize);
std::uint64_t addBytes(std::uint64_t a, std::uint64_t b);

// Bytes of one result array as created.
std::uint64_t resultBytes(const ResultShape &shape);

// Refuses with "<module>:tooLarge" a call whose arrays (`what`) need
// `needed` bytes together when only `available` bytes of memory are free;
// the message names both.
void requireMemory(const char *module, const char *what, std::uint64_t needed,
                   std::uint64_t available);

}  // namespace checks
