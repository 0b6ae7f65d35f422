// Host argument arrays made from fuzz input for the native harness of the
// modules' argument checks: each array owns its elements and hands out the
// `ArrayView` the checks read. With a small probability an array is damaged
// the way a caller can get it wrong (another shape, another class, complex
// or sparse), so the checks see wrong arguments next to the right ones.
// AddressSanitizer catches any read past an array that they let through.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "argument_view.h"

class HostArrays {
 public:
  explicit HostArrays(FuzzedDataProvider &input) : input_(input) {}

  checks::ArrayView doubles(std::vector<double> values, std::size_t rows, std::size_t cols) {
    reshape(rows, cols);
    doubles_.push_back(std::move(values));
    fill(doubles_.back(), rows * cols);
    return damaged({checks::HostClass::kDouble, false, false, rows, cols,
                    doubles_.back().empty() ? nullptr : doubles_.back().data()});
  }

  checks::ArrayView int32s(std::vector<std::int32_t> values, std::size_t rows, std::size_t cols) {
    reshape(rows, cols);
    ints_.push_back(std::move(values));
    fill(ints_.back(), rows * cols);
    return damaged({checks::HostClass::kInt32, false, false, rows, cols,
                    ints_.back().empty() ? nullptr : ints_.back().data()});
  }

  checks::ArrayView scalar(double value) { return doubles({value}, 1, 1); }

  // A small whole number, now and then an arbitrary double (NaN, Inf, huge).
  double count(int low, int high) {
    if (input_.ConsumeProbability<double>() < kWildProbability) {
      return input_.ConsumeFloatingPoint<double>();
    }
    return input_.ConsumeIntegralInRange<int>(low, high);
  }

  // The same for an int32 argument: now and then any int32.
  std::int32_t int32Count(int low, int high) {
    if (input_.ConsumeProbability<double>() < kWildProbability) {
      return input_.ConsumeIntegral<std::int32_t>();
    }
    return input_.ConsumeIntegralInRange<int>(low, high);
  }

  // A value for a data matrix: small integers (category codes), fractions,
  // and now and then anything at all.
  double value() {
    switch (input_.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        return input_.ConsumeIntegralInRange<int>(-2, 34);
      case 1:
        return input_.ConsumeFloatingPointInRange<double>(-10.0, 10.0);
      case 2:
        return input_.ConsumeFloatingPoint<double>();
      default:
        return input_.ConsumeIntegralInRange<int>(1, 4);
    }
  }

 private:
  static constexpr double kWildProbability = 0.02;
  static constexpr double kDamageProbability = 0.01;

  // Now and then an array of another shape than the call needs (Octave
  // arrays always hold the elements their shape says, so the storage follows).
  void reshape(std::size_t &rows, std::size_t &cols) {
    if (input_.ConsumeProbability<double>() >= kDamageProbability) return;
    switch (input_.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        rows += 1;
        break;
      case 1:
        if (cols > 0) cols -= 1;
        break;
      case 2:
        std::swap(rows, cols);
        break;
      default:
        rows = cols = 0;
        break;
    }
  }

  template <typename T>
  void fill(std::vector<T> &values, std::size_t count) {
    while (values.size() < count) values.push_back(static_cast<T>(input_.ConsumeIntegral<int>()));
    values.resize(count);
  }

  // Now and then a view of the wrong kind: another class (an int32 array
  // called double would be read past its end if the checks let it through),
  // complex or sparse.
  checks::ArrayView damaged(checks::ArrayView view) {
    if (input_.ConsumeProbability<double>() >= kDamageProbability) return view;
    switch (input_.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        view.hostClass = view.hostClass == checks::HostClass::kInt32 ? checks::HostClass::kDouble
                                                                     : checks::HostClass::kInt32;
        break;
      case 1:
        view.hostClass = static_cast<checks::HostClass>(
            input_.ConsumeIntegralInRange<int>(0, static_cast<int>(checks::HostClass::kOther)));
        break;
      case 2:
        view.complex = true;
        break;
      default:
        view.sparse = true;
        break;
    }
    return view;
  }

  FuzzedDataProvider &input_;
  std::deque<std::vector<double>> doubles_;
  std::deque<std::vector<std::int32_t>> ints_;
};
