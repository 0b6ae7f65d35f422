## sylvafit: result classes and shapes for each option combination, and the
## values of the documented edge cases.
1;

[X, y, cat, K] = load_dataset ("weka_iris");
[p, n] = size (X);
nts = 20;
names = {"nrnodes", "ntree", "xbestsplit", "classwt", "cutoff", "treemap", ...
         "nodestatus", "nodeclass", "bestvar", "ndbigtree", "mtry", "outcl", ...
         "counttr", "prox", "impmat", "impout", "impSD", "errtr", "inbag", ...
         "outclts", "proxts", "errts"};

##        addclass importance localImp proximity keep_inbag test
combos = [0        0          0        0         0          0;
          0        1          0        0         0          0;
          0        1          1        1         1          1;
          1        1          1        1         1          0;
          0        0          1        0         0          1;
          1        0          0        1         0          0;
          0        0          0        1         0          0;
          0        0          0        0         1          1];
T = 7;
for c = 1:rows (combos)
  [addclass, imp, localimp, prox, keepinbag, test] = num2cell (combos(c, :)){:};
  args = fit_arguments (X, y, K, cat);
  args{4} = T;
  ns = n;
  if (addclass)
    ns = 2 * n;
    args{1} = [X, X];
    args{2} = int32 ([ones(n, 1); 2 * ones(n, 1)]);
    args{3} = 2;
    args{12} = ones (2, 1);
    args{13} = [0.5; 0.5];
    args{8} = int32 (ns);
    args{15} = int32 (ns);
    args{18} = ns;
  endif
  k = args{3};
  switches = module_options ({"addclass", "importance", "local_imp", "proximity", "keep_inbag"});
  args{10}(switches) = int32 ([addclass imp localimp prox keepinbag]);
  if (test)
    args(19:22) = {1, X(:, 1:nts), y(1:nts), nts};
  endif
  r = cell (1, 22);
  [r{:}] = sylvafit (args{:});
  nr = 2 * double (args{15}) + 1;
  ## merge (c, a, b): a where the switch c is on, else b.
  expected = {"double", [1 1]; "double", [1 1]; "double", [nr T]; ...
              "double", [k 1]; "double", [k 1]; "int32", [nr 2*T]; ...
              "int32", [nr T]; "int32", [nr T]; "int32", [nr T]; ...
              "int32", [1 T]; "double", [1 1]; "int32", [ns 1]; ...
              "int32", [k ns]; "double", merge(prox, [n n], [1 1]); ...
              "double", merge(localimp, [ns p], [1 1]); ...
              "double", [p, merge(imp, k + 2, 1)]; ...
              "double", merge(imp, [p k+1], [1 1]); "double", [k+1 T]; ...
              "int32", [n, merge(keepinbag, T, 1)]; ...
              "int32", [merge(test, nts, 1) 1]; ...
              "double", merge(test && prox, [nts nts+n], [1 1]); "double", [k+1 T]};
  for i = 1:22
    assert_shape (sprintf ("combination %d, result %d (%s)", c, i, names{i}), ...
                  r{i}, expected{i, 1}, expected{i, 2});
  endfor
  ## The one-element placeholders and what stays zero.
  what = sprintf ("combination %d", c);
  assert (r{1}, nr, what);
  assert (r{2}, T, what);
  assert (r{11}, args{5}, what);
  if (! prox), assert (r{14}, 1, what); endif
  if (! localimp), assert (r{15}, 1, what); endif
  if (localimp && ! imp), assert (all (r{15}(:) == 0), what); endif
  if (localimp && imp), assert (any (r{15}(:) != 0), what); endif
  if (! imp), assert (r{17}, 0, what); endif
  if (! keepinbag), assert (all (r{19} == 0), what); endif
  if (keepinbag), assert (all (ismember (r{19}(:), [0 1])) && any (r{19}(:)), what); endif
  if (! test)
    assert (r{20}, int32 (0), what);
    assert (r{21}, double (! prox), what);
    assert (all (r{22}(:) == 0), what);
  elseif (! prox)
    assert (r{21}, 1, what);
  endif
  if (test)
    assert (all (r{20} >= 1 & r{20} <= k), what);
  endif
endfor

## 22 arguments: the message, and no result.
args = fit_arguments (X, y, K, cat);
text = evalc ("sylvafit (args{1:22})");
assert (text, "Too less/many parameters: You supplied 22");
try
  r = sylvafit (args{1:22});
  error ("a call with 22 arguments returned a result");
catch err
  assert (! strncmp (err.identifier, "sylvafit:", 9));
end_try_catch

## Node capacity 2 * fix (nsum / nodesize) + 1.
args = fit_arguments (X, y, K, cat);
args(14:15) = {int32(3), int32(100)};
[nrnodes, ~, xbestsplit, ~, ~, treemap] = sylvafit (args{:});
assert (nrnodes, 67);
assert (rows (xbestsplit), 67);
assert (rows (treemap), 67);

## Without importance the single column holds the Gini importance.
args = fit_arguments (X, y, K, cat);
[~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, ~, impout, impSD] = sylvafit (args{:});
assert (all (impout >= 0) && sum (impout) > 0);
assert (impSD, 0);

## User class weights come back as per-case weights: n * w_k / sum(w) / n_k;
## the caller's vectors stay as they were.
args = fit_arguments (X, y, K, cat);
classwt = [1; 2; 3];
cutoff = [0.2; 0.3; 0.5];
args(11:13) = {int32(1), classwt, cutoff};
[~, ~, ~, classwt_out, cutoff_out] = sylvafit (args{:});
assert (classwt_out, n * classwt / sum (classwt) ./ accumarray (double (y), 1), 1e-12);
assert (cutoff_out, cutoff);
assert (classwt, [1; 2; 3]);
assert (args{12}, [1; 2; 3]);

## With addclass the caller's matrix, second half included, is unchanged.
x2 = [X, fliplr(X)];
args = fit_arguments (x2, int32 ([ones(n, 1); 2 * ones(n, 1)]), 2);
args([8 15 16 18]) = {int32(2 * n), int32(2 * n), n, 2 * n};
args{10}(module_options ("addclass")) = 1;
kept = x2;
sylvafit (args{:});
assert (isequal (x2, kept));

## One class: the driver counts two, and so do the class-indexed results.
args = fit_arguments (X, ones (n, 1, "int32"), 1);
args(12:13) = {ones(2, 1), [0.5; 0.5]};
[~, ~, ~, classwt_out, ~, ~, ~, ~, ~, ~, ~, ~, counttr, ~, ~, ~, ~, errtr] = ...
    sylvafit (args{:});
assert (size (classwt_out), [2 1]);
assert (size (counttr), [2 n]);
assert (rows (errtr), 3);
assert (all (counttr(2, :) == 0));

## Fewer results than 22: only those are handed over; none gives ans.
args = fit_arguments (X, y, K, cat);
[a, b] = sylvafit (args{:});
assert ([a, b], [2 * n + 1, 20]);
sylvafit (args{:});
assert (ans, 2 * n + 1);

## Every result is an array of its own: a later call does not write into an
## earlier call's results, and arrays made afterwards start from zero.
args = fit_arguments (X, y, K, cat);
[~, ~, xbestsplit, ~, ~, treemap] = sylvafit (args{:});
kept_split = xbestsplit + 0;
kept_map = treemap + 0;
[~, ~, other_split, ~, ~, other_map] = sylvafit (args{:});
assert (isequal (xbestsplit, kept_split) && isequal (treemap, kept_map));
assert (any (other_split(:) != 0) && any (other_map(:) != 0));
assert (! any (zeros (size (xbestsplit))(:)));
assert (! any (zeros (size (treemap), "int32")(:)));

## A user function named zeros on the path does not reach the module.
shadow = tempname ();
mkdir (shadow);
fid = fopen (fullfile (shadow, "zeros.m"), "w");
fprintf (fid, "function z = zeros (varargin)\n  z = 'shadowed';\nend\n");
fclose (fid);
addpath (shadow);
unwind_protect
  assert (zeros (2, 2), "shadowed");
  [nrnodes, ~, xbestsplit, ~, ~, treemap] = sylvafit (args{:});
  assert (nrnodes, 2 * n + 1);
  assert (class (xbestsplit), "double");
  assert (class (treemap), "int32");
  assert (size (treemap), [2 * n + 1, 40]);
unwind_protect_cleanup
  rmpath (shadow);
  confirm_recursive_rmdir (false, "local");
  rmdir (shadow, "s");
end_unwind_protect
