// Checks shared by every module's argument checking (see argument_checks.h).
#include "argument_checks.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

#include "forest_layout.h"

namespace checks {

namespace {

// Validates host arrays and counts, and throws on the first value that breaks a rule. Each refusal
// goes through refuse or refuseCall, which format the detail and throw an ArgumentError, so code
// after a check can rely on what it tested. The element checks read the raw data through typed
// pointers without looking at the class, so a class check has to come first; combined helpers such
// as checkLabelVector run in that order. The size functions at the end cap their 64-bit results,
// so that an overflowing product counts as too large instead of wrapping to a small number.
constexpr double kInt32Min = std::numeric_limits<std::int32_t>::min();

std::string formatText(const char *format, std::va_list arguments) {
  std::va_list copy;
  // The measuring pass consumes the argument list it is given, so it runs on a copy and leaves
  // `arguments` intact for the pass that writes.
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // vsnprintf returns a negative length on a format error, which gives an empty text here rather
  // than a huge size.
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  // The size passed counts the terminating null, which lands just past the last character; without
  // the extra one the final character would be cut off.
  if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, arguments);
  return text;
}

ArgumentError makeError(const char *module, const char *why, const std::string &text) {
  return {std::string(module) + ":" + why, text};
}

const char *className(HostClass hostClass) {
  switch (hostClass) {
    case HostClass::kDouble:
      return "double";
    case HostClass::kSingle:
      return "single";
    case HostClass::kInt8:
      return "int8";
    case HostClass::kUInt8:
      return "uint8";
    case HostClass::kInt16:
      return "int16";
    case HostClass::kUInt16:
      return "uint16";
    case HostClass::kInt32:
      return "int32";
    case HostClass::kUInt32:
      return "uint32";
    case HostClass::kInt64:
      return "int64";
    case HostClass::kUInt64:
      return "uint64";
    case HostClass::kLogical:
      return "logical";
    case HostClass::kChar:
      return "char";
    case HostClass::kOther:
      break;
  }
  return "non-numeric";
}

// Describes what was passed, e.g. "a complex double array".
std::string describe(const ArrayView &view) {
  std::string text = view.sparse ? "a sparse " : "a ";
  if (view.complex) text += "complex ";
  return text + className(view.hostClass) + " array";
}

void requireRealFullClass(const ArgumentSite &site, const ArrayView &view, HostClass expected) {
  // A sparse array stores only its nonzero elements, so rows x cols would not describe its data;
  // it is refused, like a complex one, even when the class matches.
  if (view.hostClass != expected || view.complex || view.sparse) {
    refuse(site, reason::kWrongClass, "must be a real, full %s array, not %s", className(expected),
           describe(view).c_str());
  }
}

// The first element as a double, converted as mxGetScalar converts it.
double firstElementAsDouble(const ArrayView &view) {
  switch (view.hostClass) {
    case HostClass::kDouble:
      return static_cast<const double *>(view.data)[0];
    case HostClass::kSingle:
      return static_cast<const float *>(view.data)[0];
    case HostClass::kInt8:
      return static_cast<const std::int8_t *>(view.data)[0];
    case HostClass::kUInt8:
    case HostClass::kLogical:
      return static_cast<const std::uint8_t *>(view.data)[0];
    case HostClass::kInt16:
      return static_cast<const std::int16_t *>(view.data)[0];
    case HostClass::kUInt16:
      return static_cast<const std::uint16_t *>(view.data)[0];
    case HostClass::kInt32:
      return static_cast<const std::int32_t *>(view.data)[0];
    case HostClass::kUInt32:
      return static_cast<const std::uint32_t *>(view.data)[0];
    case HostClass::kInt64:
      // A 64-bit integer above 2^53 may be rounded here, which cannot bring an out-of-range value
      // inside the int32 limits.
      return static_cast<double>(static_cast<const std::int64_t *>(view.data)[0]);
    case HostClass::kUInt64:
      return static_cast<double>(static_cast<const std::uint64_t *>(view.data)[0]);
    case HostClass::kChar:
    case HostClass::kOther:
      break;
  }
  return std::nan("");
}

bool isScalarClass(HostClass hostClass) {
  return hostClass != HostClass::kChar && hostClass != HostClass::kOther;
}

}  // namespace

void refuse(const ArgumentSite &site, const char *why, const char *format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const std::string detail = formatText(format, arguments);
  va_end(arguments);
  throw makeError(site.module, why,
                  "argument " + std::to_string(site.position) + " (" + site.name + ") " + detail);
}

void refuseCall(const char *module, const char *why, const char *format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const std::string detail = formatText(format, arguments);
  va_end(arguments);
  throw makeError(module, why, detail);
}

void requireDoubleArray(const ArgumentSite &site, const ArrayView &view) {
  requireRealFullClass(site, view, HostClass::kDouble);
}

void requireInt32Array(const ArgumentSite &site, const ArrayView &view) {
  requireRealFullClass(site, view, HostClass::kInt32);
}

void requireElementCount(const ArgumentSite &site, const ArrayView &view, std::size_t count,
                         const char *meaning) {
  if (view.numel() != count) {
    refuse(site, reason::kWrongSize, "must hold %zu elements (%s), not %zu", count, meaning,
           view.numel());
  }
}

void requireShape(const ArgumentSite &site, const ArrayView &view, std::size_t rows,
                  std::size_t cols, const char *meaning) {
  if (view.rows != rows || view.cols != cols) {
    refuse(site, reason::kWrongSize, "must be %zu x %zu (%s), not %zu x %zu", rows, cols, meaning,
           view.rows, view.cols);
  }
}

void requireDoubleElements(const ArgumentSite &site, const ArrayView &view, std::size_t count,
                           const char *meaning) {
  requireDoubleArray(site, view);
  requireElementCount(site, view, count, meaning);
}

void requireInt32Elements(const ArgumentSite &site, const ArrayView &view, std::size_t count,
                          const char *meaning) {
  requireInt32Array(site, view);
  requireElementCount(site, view, count, meaning);
}

void requireDoubleShape(const ArgumentSite &site, const ArrayView &view, std::size_t rows,
                        std::size_t cols, const char *meaning) {
  requireDoubleArray(site, view);
  requireShape(site, view, rows, cols, meaning);
}

int readScalarCount(const ArgumentSite &site, const ArrayView &view) {
  if (!isScalarClass(view.hostClass) || view.complex || view.sparse) {
    refuse(site, reason::kWrongClass, "must be a real, full numeric scalar, not %s",
           describe(view).c_str());
  }
  if (view.numel() != 1) {
    refuse(site, reason::kWrongSize, "must be a scalar, not a %zu x %zu array", view.rows,
           view.cols);
  }
  // Truncation comes before the range test, so 3.9 gives 3, -0.5 gives 0 and 2147483647.5 still
  // passes as 2147483647.
  const double value = std::trunc(firstElementAsDouble(view));
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  // Converting NaN or an out-of-range double to int would be undefined behaviour.
  if (!(value >= kInt32Min && value <= kInt32Max)) {
    refuse(site, reason::kBadValue, "must be a finite number within the int32 range, not %g",
           firstElementAsDouble(view));
  }
  return static_cast<int>(value);
}

int readFirstInt32(const ArgumentSite &site, const ArrayView &view) {
  requireInt32Array(site, view);
  if (view.numel() < 1) refuse(site, reason::kWrongSize, "must not be empty");
  return view.int32s()[0];
}

int readCount(const ArgumentSite &site, const ArrayView &view, CountReading reading) {
  return reading == CountReading::kScalar ? readScalarCount(site, view)
                                          : readFirstInt32(site, view);
}

void requireAtLeast(const ArgumentSite &site, int value, int minimum, const char *need) {
  if (value < minimum) refuse(site, reason::kBadValue, "is %d; %s", value, need);
}

void checkLabels(const ArgumentSite &site, const ArrayView &labels, int nclass) {
  const std::int32_t *codes = labels.int32s();
  // An empty vector passes, and with nclass below 1 any label is refused.
  for (std::size_t n = 0; n < labels.numel(); ++n) {
    if (codes[n] < 1 || codes[n] > nclass) {
      refuse(site, reason::kBadLabel, "element %zu is %d; class codes must lie in 1..%d", n + 1,
             static_cast<int>(codes[n]), nclass);
    }
  }
}

void checkLabelVector(const ArgumentSite &site, const ArrayView &labels, std::size_t count,
                      const char *meaning, int nclass) {
  requireInt32Elements(site, labels, count, meaning);
  checkLabels(site, labels, nclass);
}

int checkCategoryCounts(const ArgumentSite &site, const ArrayView &cat) {
  int largest = 1;
  const std::int32_t *counts = cat.int32s();
  for (std::size_t m = 0; m < cat.numel(); ++m) {
    if (counts[m] < 1 || counts[m] > forest::kMaxCategories) {
      refuse(site, reason::kBadCategory,
             "element %zu is %d; it must be 1 (numeric) or a category count 2..%d", m + 1,
             static_cast<int>(counts[m]), forest::kMaxCategories);
    }
    if (counts[m] > largest) largest = counts[m];
  }
  return largest;
}

void checkMaxcat(const ArgumentSite &site, int maxcat, int largestCat) {
  if (maxcat < largestCat || maxcat > forest::kMaxCategories) {
    refuse(site, reason::kBadCategory,
           "is %d; it must lie between the largest entry of cat (%d) and %d", maxcat, largestCat,
           forest::kMaxCategories);
  }
}

void checkCategoryArguments(const ArgumentSite &catSite, const ArrayView &cat, std::size_t count,
                            const char *meaning, const ArgumentSite &maxcatSite, int maxcat) {
  requireInt32Elements(catSite, cat, count, meaning);
  // The counts are checked while the call's argument is evaluated, so a bad cat entry is reported
  // before maxcat is looked at. For cat = {1, 4, 3} the largest is 4, and maxcat must then lie in
  // 4..kMaxCategories.
  checkMaxcat(maxcatSite, maxcat, checkCategoryCounts(catSite, cat));
}

// Relies on the caller for the sizes: x must be a real, full double array with at least ncase
// columns, and cat must hold one entry per row of x. Neither is tested here.
void checkCaseValues(const ArgumentSite &site, const ArrayView &x, std::size_t ncase,
                     const std::int32_t *cat, bool numericFinite) {
  const std::size_t mdim = x.rows;
  const double *values = x.doubles();
  for (std::size_t n = 0; n < ncase; ++n) {
    for (std::size_t m = 0; m < mdim; ++m) {
      // Column-major index: with 3 variables, the second variable of the third case (m = 1, n = 2)
      // is element 1 + 2 * 3 = 7.
      const double value = values[m + n * mdim];
      if (cat[m] > 1) {
        const double code = std::trunc(value);
        // With cat[m] = 3, the value 3.9 truncates to 3 and is accepted, while 0.9 truncates to 0
        // and is refused. NaN fails both comparisons and is refused whatever numericFinite says.
        if (!(code >= 1.0 && code <= cat[m])) {
          refuse(site, reason::kBadCategory,
                 "holds %g for categorical variable %zu of case %zu; its codes are 1..%d", value,
                 m + 1, n + 1, static_cast<int>(cat[m]));
        }
      } else if (numericFinite && !std::isfinite(value)) {
        // Reached only when numericFinite is set; otherwise NaN and infinite values of numeric
        // variables pass.
        refuse(site, reason::kBadValue,
               "holds %g for variable %zu of case %zu; training data must be finite "
               "(impute missing values first)",
               value, m + 1, n + 1);
      }
    }
  }
}

void checkCutoffs(const ArgumentSite &site, const ArrayView &cutoff) {
  const double *values = cutoff.doubles();
  for (std::size_t k = 0; k < cutoff.numel(); ++k) {
    if (!(std::isfinite(values[k]) && values[k] > 0.0)) {
      refuse(site, reason::kBadValue, "element %zu is %g; every cutoff must be finite and > 0",
             k + 1, values[k]);
    }
  }
}

void checkCutoffVector(const ArgumentSite &site, const ArrayView &cutoff, std::size_t nclass) {
  requireDoubleElements(site, cutoff, nclass, "one per class");
  checkCutoffs(site, cutoff);
}

void checkClassWeights(const ArgumentSite &site, const ArrayView &classwt) {
  double sum = 0.0;
  for (std::size_t k = 0; k < classwt.numel(); ++k) {
    const double weight = classwt.doubles()[k];
    if (!(std::isfinite(weight) && weight >= 0.0)) {
      refuse(site, reason::kBadValue, "element %zu is %g; class weights must be finite and >= 0",
             k + 1, weight);
    }
    sum += weight;
  }
  // Finite weights can still add up to infinity, for example two weights of 1e308, so the sum is
  // tested separately. An empty or all-zero vector sums to 0 and is refused too.
  if (!(sum > 0.0 && std::isfinite(sum))) {
    refuse(site, reason::kBadValue, "sums to %g; class weights need a finite, positive sum", sum);
  }
}

std::vector<std::int64_t> countStrata(const ArgumentSite &site, const ArrayView &strata,
                                      std::size_t nstrata) {
  std::vector<std::int64_t> cases(nstrata, 0);
  for (std::size_t n = 0; n < strata.numel(); ++n) {
    const std::int32_t label = strata.int32s()[n];
    // The lower bound is tested first, so the cast to size_t sees only positive labels. Labels {1,
    // 2, 2} with nstrata = 3 return {1, 2, 0}: a stratum without cases keeps its zero.
    if (label < 1 || static_cast<std::size_t>(label) > nstrata) {
      refuse(site, reason::kBadLabel,
             "element %zu is %d; stratum labels must lie in 1..%zu, one per element of sampsize",
             n + 1, static_cast<int>(label), nstrata);
    }
    ++cases[label - 1];
  }
  return cases;
}

void checkDrawCount(const ArgumentSite &site, int draws, std::size_t index, std::int64_t available,
                    bool replace, bool stratified) {
  if (draws < 0) {
    refuse(site, reason::kBadSample, "element %zu is %d; a sample size cannot be negative",
           index + 1, draws);
  }
  // This holds with replacement too, since an empty stratum has nothing to draw from. Asking for 0
  // draws from it passes.
  if (draws > 0 && available == 0) {
    refuse(site, reason::kBadSample,
           "element %zu asks for %d draws from stratum %zu, which holds no case", index + 1, draws,
           index + 1);
  }
  // With replacement a case can be drawn repeatedly, so 5 draws from 3 cases pass; without
  // replacement they are refused.
  if (!replace && draws > available) {
    refuse(site, reason::kBadSample,
           "element %zu asks for %d draws without replacement from %s%lld cases", index + 1, draws,
           stratified ? "a stratum of " : "", static_cast<long long>(available));
  }
}

std::uint64_t elementCount(std::uint64_t rows, std::uint64_t cols) {
  // Dividing the limit tests the product without computing it. With a 64-bit ptrdiff_t, 2^62 rows
  // by 4 columns exceed the quotient 2^61 - 1 and return the limit plus one, which
  // requireAllocatable refuses for any nonzero element size. Zero columns skip the division and
  // give 0.
  if (cols != 0 && rows > kMaxArrayBytes / cols) return kMaxArrayBytes + 1;
  return rows * cols;
}

void requireAllocatable(const char *module, const char *what, std::uint64_t elements,
                        std::size_t elementSize) {
  // Comparing in elements rather than bytes avoids a multiplication that could overflow.
  // elementSize must not be 0, as it is the divisor.
  if (elements > kMaxArrayBytes / elementSize) {
    refuseCall(module, reason::kTooLarge,
               "the result %s would need more memory than any array can hold", what);
  }
}

void requireAllocatableResults(const char *module, const ResultShape *shapes,
                               const char *const *names, std::size_t count) {
  for (std::size_t r = 0; r < count; ++r) {
    requireAllocatable(module, names[r], elementCount(shapes[r].rows, shapes[r].cols),
                       shapes[r].isInt32 ? sizeof(std::int32_t) : sizeof(double));
  }
}

std::uint64_t byteCount(std::uint64_t elements, std::size_t elementSize) {
  // Without the cap a huge request could look tiny: an element count of 2^63 times 8 bytes would
  // wrap to 0.
  if (elementSize != 0 && elements > UINT64_MAX / elementSize) return UINT64_MAX;
  return elements * elementSize;
}

std::uint64_t addBytes(std::uint64_t a, std::uint64_t b) {
  // UINT64_MAX - b cannot wrap, so the overflow is found before adding. A total that has reached
  // the cap stays there whatever is added later.
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t resultBytes(const ResultShape &shape) {
  return byteCount(elementCount(shape.rows, shape.cols),
                   shape.isInt32 ? sizeof(std::int32_t) : sizeof(double));
}

void requireMemory(const char *module, const char *what, std::uint64_t needed,
                   std::uint64_t available) {
  // A need exactly equal to the available bytes is accepted.
  if (needed <= available) return;
  constexpr double kBytesPerGiB = 1024.0 * 1024.0 * 1024.0;
  refuseCall(module, reason::kTooLarge,
             "%s need %llu bytes (%.2f GiB) together, more than the %llu bytes (%.2f GiB) of "
             "memory and swap available; ask for fewer trees, cases or optional results",
             what, static_cast<unsigned long long>(needed), needed / kBytesPerGiB,
             static_cast<unsigned long long>(available), available / kBytesPerGiB);
}

}  // namespace checks
