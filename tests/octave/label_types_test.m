## Labels keep their own type from training to the test set and back:
## int64 and uint64 labels that double cannot tell apart, text labels, and a
## test set labelled in another numeric class than the training labels.
## Returns the process status for CTest: 0 when every check passed.
##
## Usage: octave-cli --eval "exit (label_types_test ())"

function status = label_types_test ()
  randn ("state", 3);
  n = 30;
  X = [randn(n, 2); randn(n, 2) + 10];
  code = [ones(n, 1); 2 * ones(n, 1)];
  big = intmax ("int64") / 2;           # far beyond 2^53
  huge = intmax ("uint64");
  first = 1:n;                          # the cases of the first class

  ## Each row: what, training labels, test cases, test labels.
  cases = {
    "int64 one apart beyond 2^53",  [big; big + 1](code),        1:2*n, [big; big + 1](code)
    "uint64 at the top of the range", [huge - 1; huge](code),    1:2*n, [huge - 1; huge](code)
    "char, one label per character", "ab"(code),                  1:2*n, "ab"(code)
    "cellstr",                      {"low"; "high"}(code),        1:2*n, {"low"; "high"}(code)
    "double test labels of int64 classes", int64(2)^53 + int64(code - 1), first, 2^53 * ones(n, 1)
  };
  failures = 0;
  for k = 1:rows (cases)
    [what, y, test_rows, ytest] = cases{k, :};
    model = forest_train (X, y, "ntree", 15, "xtest", X(test_rows, :), "ytest", ytest);
    failures += test_check (model.test.err_rate(end, 1) == 0,
                            [what ": test labels matched to their own classes"]);
    predicted = forest_predict (model, X(test_rows, :));
    expected = y(test_rows);
    if (ischar (expected))
      expected = expected(:);
    endif
    failures += test_check (isequal (predicted, expected),
                            [what ": predictions come back in the training type, exactly"]);
  endfor

  ## A label that double would round onto a class is no class.
  unknown = {
    "int64 between two classes",  [big; big + 2](code), big + 1
    "uint64 next to the top",     [huge - 2; huge](code), huge - 1
    "double 2^63 for int64 intmax", [intmax("int64") - 1; intmax("int64")](code), 2^63
    "fraction for int64 classes", int64(code), 1.5
    "2 for logical classes",      code == 2, 2
  };
  for k = 1:rows (unknown)
    [what, y, label] = unknown{k, :};
    try
      forest_train (X, y, "ntree", 2, "xtest", X(1, :), "ytest", label);
      failures += test_check (false, [what ": accepted"]);
    catch err
      failures += test_check (strcmp (err.identifier, "forest_train:unknownLabel"),
                              [what ": " err.identifier " " err.message]);
    end_try_catch
  endfor
  status = double (failures > 0);
endfunction
