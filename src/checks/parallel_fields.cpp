// Reading the struct arguments of sylvaparallel (see parallel_fields.h).
#include "parallel_fields.h"

#include <algorithm>

namespace checks {

namespace {

// More threads than this is a mistake, not a machine.
constexpr int kMostThreads = 4096;

}  // namespace

// Demands an exact match of names in both directions, so callers can use at() on listed fields
// without std::out_of_range, which their ArgumentError handlers would not catch. The returned
// reference points into the view, which must outlive it.
const FieldViews &requireFields(const StructView &view, const char *const *fields,
                                std::size_t count, const char *structName, int position) {
  if (!view) {
    refuseCall(kParallelModule, reason::kWrongClass, "argument %d (%s) must be a 1 x 1 struct",
               position, structName);
  }
  const FieldViews &views = *view;
  for (std::size_t k = 0; k < count; ++k) {
    if (views.count(fields[k]) == 0) {
      refuseCall(kParallelModule, reason::kBadOptions, "argument %d (%s) has no field '%s'",
                 position, structName, fields[k]);
    }
  }
  // The first pass finds missing names; this one finds extra ones, such as a misspelt option. The
  // comparison is by text, since one side is a std::string.
  for (const auto &entry : views) {
    if (std::find_if(fields, fields + count, [&](const char *f) { return entry.first == f; }) ==
        fields + count) {
      refuseCall(kParallelModule, reason::kBadOptions, "argument %d (%s) has an unknown field '%s'",
                 position, structName, entry.first.c_str());
    }
  }
  return views;
}

bool readFlag(const ArgumentSite &site, const ArrayView &view) {
  return readScalarCount(site, view) != 0;
}

int readAtLeast(const ArgumentSite &site, const ArrayView &view, int least) {
  const int value = readScalarCount(site, view);
  if (value < least) {
    refuse(site, reason::kBadValue, "is %d; it must be at least %d", value, least);
  }
  return value;
}

int readThreads(FieldSites &sites, const FieldViews &options) {
  const int threads = readAtLeast(sites("threads"), options.at("threads"), 1);
  // 4096 itself passes and 4097 is refused.
  if (threads > kMostThreads) {
    refuse(sites("threads"), reason::kBadValue, "is %d; at most %d threads", threads, kMostThreads);
  }
  return threads;
}

const ArrayView &checkCategories(FieldSites &sites, const FieldViews &options,
                                 const ArgumentSite &xSite, const ArrayView &x, bool finiteNumeric,
                                 int &maxcat) {
  const ArgumentSite catSite = sites("cat");
  const ArrayView &cat = options.at("cat");
  // The length must be settled first: checkCaseValues gets the categories as a bare pointer,
  // without a count, together with x.
  requireInt32Elements(catSite, cat, x.rows, "one per row of x");
  maxcat = checkCategoryCounts(catSite, cat);
  checkCaseValues(xSite, x, x.cols, cat.int32s(), finiteNumeric);
  return cat;
}

// nclass must already be checked, as it sets the length expected here. The result points into the
// options' array, so that array must stay alive while the pointer is used.
const double *readCutoffs(FieldSites &sites, const FieldViews &options, int nclass) {
  const ArgumentSite cutoffSite = sites("cutoff");
  const ArrayView &cutoff = options.at("cutoff");
  checkCutoffVector(cutoffSite, cutoff, nclass);
  return cutoff.doubles();
}

}  // namespace checks
