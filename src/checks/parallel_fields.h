// The struct arguments of the module sylvaparallel, as its argument checks
// read them: a struct is a map of field views, nested structs flattened
// into "<field>.<subfield>"; each field is named in messages as
// "<struct>.<field>" at the struct's argument position.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>

#include "argument_checks.h"
#include "argument_view.h"

namespace checks {

constexpr const char *kParallelModule = "sylvaparallel";

// 1-based positions of sylvaparallel's arguments in messages: x, y and
// parts of "train" and "merge", the options of every command.
constexpr int kPositionX = 2;
constexpr int kPositionY = 3;
constexpr int kPositionOptions = 4;
constexpr int kPositionParts = 5;

// The fields of one struct argument, by name.
using FieldViews = std::map<std::string, ArrayView>;

// A struct argument as the host describes it: its fields, or nothing when
// the argument is not a 1 x 1 struct.
using StructView = std::optional<FieldViews>;

// Sites of struct fields: "<struct>.<field>" at the struct's position. The
// names live as long as the FieldSites (a deque never moves its elements).
class FieldSites {
 public:
  FieldSites(const char *structName, int position) : structName_(structName), position_(position) {}
  FieldSites(const FieldSites &) = delete;
  FieldSites &operator=(const FieldSites &) = delete;

  ArgumentSite operator()(const char *field) {
    names_.push_back(structName_ + "." + field);
    return {kParallelModule, position_, names_.back().c_str()};
  }

 private:
  std::string structName_;
  int position_;
  std::deque<std::string> names_;
};

// The fields of a struct argument, which must be a 1 x 1 struct holding
// every field named in `fields` and no other.
const FieldViews &requireFields(const StructView &view, const char *const *fields,
                                std::size_t count, const char *structName, int position);

// A scalar switch: nonzero is true.
bool readFlag(const ArgumentSite &site, const ArrayView &view);

// A scalar count of at least `least`.
int readAtLeast(const ArgumentSite &site, const ArrayView &view, int least);

// options.threads: 1..4096.
int readThreads(FieldSites &sites, const FieldViews &options);

// options.cat: one int32 per row of x, 1 (numeric) or 2..32 categories, and
// x's values checked against it (numeric ones finite when finiteNumeric).
// Returns the cat array; maxcat receives its largest entry.
const ArrayView &checkCategories(FieldSites &sites, const FieldViews &options,
                                 const ArgumentSite &xSite, const ArrayView &x, bool finiteNumeric,
                                 int &maxcat);

// options.cutoff: one finite, positive double per class.
const double *readCutoffs(FieldSites &sites, const FieldViews &options, int nclass);

}  // namespace checks
