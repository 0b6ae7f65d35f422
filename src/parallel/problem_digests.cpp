// Digests of a training problem's data and options (see forest_builder.h):
// 64-bit FNV-1a over the bytes of every value, with each array's length
// first so that arrays cannot trade values. They tell parts of one forest
// from parts of another; they are not a defence against forgery.
#include <cstddef>
#include <cstdint>

#include "forest_builder.h"

namespace parallel {

namespace {

class Digest {
 public:
  template <typename T>
  void add(const T *values, std::size_t count) {
    addBytes(&count, sizeof count);
    if (values != nullptr) addBytes(values, count * sizeof(T));
  }
  template <typename T>
  void add(T value) {
    add(&value, 1);
  }
  std::uint64_t value() const { return hash_; }

 private:
  void addBytes(const void *data, std::size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ bytes[i]) * kPrime;
  }

  static constexpr std::uint64_t kPrime = 1099511628211ull;
  std::uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace

ProblemDigests problemDigests(const TrainingProblem &p) {
  const std::size_t cells = static_cast<std::size_t>(p.mdim) * p.nsample;
  Digest data;
  data.add(p.mdim);
  data.add(p.nsample);
  data.add(p.x, cells);
  data.add(p.addClass ? nullptr : p.cl, p.addClass ? 0 : static_cast<std::size_t>(p.nsample));

  Digest options;
  const int nclass = p.addClass ? 2 : p.nclass;
  options.add(nclass);
  options.add(p.cat, static_cast<std::size_t>(p.mdim));
  options.add(p.maxcat);
  const std::size_t testCells = p.xts != nullptr ? static_cast<std::size_t>(p.mdim) * p.ntest : 0;
  options.add(p.xts, testCells);
  options.add(p.clts,
              p.xts != nullptr && p.clts != nullptr ? static_cast<std::size_t>(p.ntest) : 0);
  options.add(p.mtry);
  options.add(p.nodesize);
  options.add(p.sampsize.data(), p.sampsize.size());
  options.add(p.strata, p.strata != nullptr ? static_cast<std::size_t>(p.nsample) : 0);
  options.add(p.classwt, p.classwt != nullptr ? static_cast<std::size_t>(nclass) : 0);
  options.add(p.cutoff, p.cutoff != nullptr ? static_cast<std::size_t>(nclass) : 0);
  const unsigned char switches[] = {p.replace,   p.addClass,     p.importance, p.localImportance,
                                    p.proximity, p.oobProximity, p.keepInbag};
  options.add(switches, sizeof switches);
  return {data.value(), options.value()};
}

}  // namespace parallel
