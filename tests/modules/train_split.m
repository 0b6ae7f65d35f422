## [fit, Xtr, ytr, Xts, yts, cat, K] = train_split (name, ntree, keep_inbag)
## Trains sylvafit on the training rows of a dataset (its .test.txt lists
## the test rows) with the test rows as a labelled test set, and returns the
## 22 results with both parts of the data.
function [fit, Xtr, ytr, Xts, yts, cat, K] = train_split (name, ntree, keep_inbag)
  [X, y, cat, K] = load_dataset (name);
  test_rows = dlmread (fullfile (getenv ("SYLVA_TEST_DATA"), [name ".test.txt"]));
  is_test = false (1, columns (X));
  is_test(test_rows) = true;
  Xtr = X(:, ! is_test);
  ytr = y(! is_test);
  Xts = X(:, is_test);
  yts = y(is_test);
  args = fit_arguments (Xtr, ytr, K, cat);
  args{4} = ntree;
  args{10}(module_options ("keep_inbag")) = keep_inbag;
  args(19:22) = {1, Xts, yts, columns(Xts)};
  fit = cell (1, 22);
  [fit{:}] = sylvafit (args{:});
endfunction
