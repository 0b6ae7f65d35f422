## -*- texinfo -*-
## @deftypefn  {} {@var{model} =} forest_train (@var{X}, @var{Y})
## @deftypefnx {} {@var{model} =} forest_train (@var{X}, @var{Y}, @var{name}, @var{value}, @dots{})
## @deftypefnx {} {@var{model} =} forest_train (@var{X}, [], @dots{})
## Grow a random forest classifier.
##
## @var{X} holds one row per case and one column per variable (real,
## finite).  @var{Y} holds one label per case: a numeric or logical vector,
## a cellstr, a char matrix with one label per row, or a char row with one
## label per character.  The distinct labels, sorted, are the classes; they
## are kept in @code{@var{model}.classes} and @code{forest_predict} returns
## labels of the same type.  With @var{Y} empty the forest is trained
## unsupervised: a synthetic second class is drawn from the product of the
## variables' marginal distributions and the proximities of the cases are
## returned.
##
## Options, as name/value pairs (names are not case-sensitive):
##
## @table @code
## @item ntree
## number of trees (500).
## @item mtry
## variables tried at each split (@code{floor (sqrt (p))}).
## @item nodesize
## minimum size of a terminal node (1).
## @item replace
## draw the cases of each tree with replacement (true).
## @item sampsize
## cases drawn per tree: the number of cases with replacement, else
## @code{ceil (0.632 * n)}; with @code{strata}, one count per stratum.
## @item strata
## one stratum label per case (any label type); each tree then draws
## @code{sampsize(j)} cases from stratum j (strata sorted like classes).
## @item classwt
## one weight per class, in the order of @code{classes} (equal weights).
## @item cutoff
## one positive cutoff per class; a case goes to the class with the largest
## share of votes divided by its cutoff (1/K each).
## @item categorical
## the categorical columns of @var{X}, as indices or a logical mask.  Their
## values are coded 1..k in sorted order, the levels are stored in
## @code{@var{model}.catmaps}; at most 32 levels per column.
## @item importance
## permutation importance per class and overall, with standard errors
## (false; the Gini importance is always computed).
## @item localImp
## casewise importance (false; turns on @code{importance}).
## @item proximity
## proximity of the training cases (false; true when unsupervised).
## @item oobprox
## proximity counted only over pairs with at least one in-bag case
## (false; turns on @code{proximity}).
## @item keep_inbag
## keep the in-bag indicator of every case in every tree (false).
## @item xtest, ytest
## a test set with the columns of @var{X}, and optionally its labels; the
## test predictions, error curve and proximities are returned.
## @item trace
## print the OOB error every N trees (0: quiet).
## @item verbose
## print a time-stamped line per tree (false).
## @end table
##
## The fields of @var{model}: @code{ntree}, @code{mtry}, @code{nodesize},
## @code{nrnodes}, @code{nvar}, @code{ncase}, @code{classes},
## @code{label_kind}, @code{cat}, @code{maxcat}, @code{catmaps},
## @code{cutoff}, @code{classwt}, @code{forest} (the node arrays),
## @code{oob} (@code{predicted} labels, @code{votes} n x K,
## @code{times_oob}, @code{err_rate} ntree x (K+1) with the overall rate in
## column 1, @code{error} the final overall rate), @code{confusion}
## (K x (K+1): true class in rows, OOB class in columns, then the class
## error), @code{importance} with its column names
## @code{importance_names} and @code{importance_sd}, and where asked
## @code{local_importance} (n x p), @code{proximity} (n x n),
## @code{inbag} (n x ntree logical) and @code{test} (@code{predicted},
## @code{err_rate}, @code{proximity}).
##
## Example:
## @example
## @group
## X = [randn(50, 2); randn(50, 2) + 2];
## Y = [repmat(@{"a"@}, 50, 1); repmat(@{"b"@}, 50, 1)];
## model = forest_train (X, Y, "ntree", 100, "importance", true);
## model.oob.error
## labels = forest_predict (model, [0 0; 2 2])
## @end group
## @end example
## @seealso{forest_predict, sylvafit}
## @end deftypefn

## Trains a classification forest with the sylvafit module: turns cases in
## rows and labels of any type into the module's 23 arguments (variables in
## rows, int32 class codes 1..K, the Options vector) and its 22 results
## into a model struct for forest_predict.
function model = forest_train (X, Y, varargin)
  if (nargin < 2)
    print_usage ();
  endif
  caller = "forest_train";
  X = check_data (caller, "X", X);
  [n, p] = size (X);
  if (n < 1 || p < 1)
    error ([caller ":badData"], "%s: X must hold at least one case and one variable", caller);
  endif
  unsupervised = isempty (Y);

  defaults = struct ("ntree", 500, "mtry", max (1, floor (sqrt (p))),
                     "nodesize", 1, "replace", true, "sampsize", [],
                     "strata", [], "classwt", [], "cutoff", [],
                     "categorical", [], "importance", false,
                     "localImp", false, "proximity", unsupervised,
                     "oobprox", false, "keep_inbag", false, "xtest", [],
                     "ytest", [], "trace", 0, "verbose", false);
  opts = parse_options (caller, defaults, varargin);

  ## Classes: the real labels, or the real and the synthetic class.
  if (unsupervised)
    classes = {"real"; "synthetic"};
    kind = "cellstr";
    codes = int32 ([ones(n, 1); 2 * ones(n, 1)]);
    nsample = 2 * n;
  else
    [codes, classes, kind] = encode_labels (caller, "Y", Y, n);
    nsample = n;
    if (numel (classes) < 2)
      error ([caller ":oneClass"],
             "%s: Y holds a single class; supervised training needs two or more",
             caller);
    endif
  endif
  nclass = numel (classes);

  [X, catmaps, cat] = encode_categories (caller, X, opts.categorical);
  settings = training_settings (caller, opts, n, p, nsample, nclass, unsupervised);
  test = test_set (caller, opts, p, catmaps, classes, kind, unsupervised);

  ## With the synthetic class the module gets room for 2n cases; it fills
  ## the second half itself before every tree.
  x = X';
  if (unsupervised)
    x = [x, x];
  endif

  [nrnodes, ~, xbestsplit, classwt, cutoff, treemap, nodestatus, nodeclass, ...
   bestvar, ndbigtree, ~, outcl, counttr, prox, impmat, impout, impSD, ...
   errtr, inbag, outclts, proxts, errts] = ...
      sylvafit (x, codes, nclass, settings.ntree, settings.mtry, cat,
                int32 (max (cat)), int32 (settings.sampsize),
                int32 (settings.strata), settings.options,
                int32 (settings.ipi), settings.classwt, settings.cutoff,
                int32 (settings.nodesize), int32 (sum (settings.sampsize)),
                n, p, nsample, test.available, test.x, test.y, test.n,
                double (settings.verbose));

  if (unsupervised)
    model.type = "unsupervised";
  else
    model.type = "classification";
  endif
  model.ntree = settings.ntree;
  model.mtry = settings.mtry;
  model.nodesize = settings.nodesize;
  model.nrnodes = nrnodes;
  model.nvar = p;
  model.ncase = n;
  model.classes = classes;
  model.label_kind = kind;
  model.cat = cat;
  model.maxcat = double (max (cat));
  model.catmaps = catmaps;
  model.cutoff = cutoff;
  model.classwt = classwt;
  model.forest = struct ("xbestsplit", xbestsplit, "treemap", treemap,
                         "nodestatus", nodestatus, "nodeclass", nodeclass,
                         "bestvar", bestvar, "ndbigtree", ndbigtree);

  ## Out-of-bag results of the real cases (the synthetic ones are dropped).
  real_cases = 1:n;
  votes = double (counttr(:, real_cases))';
  model.oob.predicted = decode_labels (outcl(real_cases), classes, kind);
  model.oob.votes = votes;
  model.oob.times_oob = sum (votes, 2);
  model.oob.err_rate = errtr';
  model.oob.error = errtr(1, end);
  if (unsupervised)
    model.confusion = [];
  else
    model.confusion = confusion_matrix (codes, outcl, nclass);
  endif

  [model.importance, model.importance_sd, model.importance_names] = ...
      importance_table (impout, impSD, classes, kind, settings.importance);
  if (settings.local_imp)
    ## The module stores the casewise importance variable-fastest.
    local_imp = reshape (impmat, p, nsample)';
    model.local_importance = local_imp(real_cases, :);
  endif
  if (settings.proximity)
    model.proximity = prox;
  endif
  if (settings.keep_inbag)
    model.inbag = logical (inbag);
  endif
  if (test.available)
    model.test.predicted = decode_labels (outclts, classes, kind);
    if (test.labelled)
      model.test.err_rate = errts';
    else
      model.test.err_rate = [];
    endif
    if (settings.proximity)
      model.test.proximity = proxts;
    endif
  endif
endfunction

## Checks the options that shape the training call and derives the module
## arguments: the Options vector, sample sizes, strata, weights, cutoffs.
function s = training_settings (caller, opts, n, p, nsample, nclass, unsupervised)
  s.ntree = check_count (caller, "ntree", opts.ntree, 1);
  s.mtry = check_count (caller, "mtry", opts.mtry, 1);
  s.nodesize = check_count (caller, "nodesize", opts.nodesize, 1);
  if (! isscalar (s.ntree) || ! isscalar (s.mtry) || ! isscalar (s.nodesize))
    error ([caller ":badOption"], "%s: ntree, mtry and nodesize must be scalars", caller);
  endif
  if (s.mtry > p)
    error ([caller ":badOption"], "%s: 'mtry' must not exceed the %d variables", caller, p);
  endif
  replace = check_flag (caller, "replace", opts.replace);
  importance = check_flag (caller, "importance", opts.importance);
  local_imp = check_flag (caller, "localImp", opts.localImp);
  proximity = check_flag (caller, "proximity", opts.proximity);
  oobprox = check_flag (caller, "oobprox", opts.oobprox);
  keep_inbag = check_flag (caller, "keep_inbag", opts.keep_inbag);
  s.verbose = check_flag (caller, "verbose", opts.verbose);
  trace = check_count (caller, "trace", opts.trace, 0);
  if (! isscalar (trace))
    error ([caller ":badOption"], "%s: 'trace' must be a scalar", caller);
  endif
  ## Casewise importance is computed by the permutation step, and the
  ## restricted proximity needs the proximity counts.
  importance = importance || local_imp;
  proximity = proximity || oobprox;

  stratified = ! isempty (opts.strata);
  if (stratified)
    if (unsupervised)
      error ([caller ":badOption"],
             "%s: 'strata' cannot be used without labels", caller);
    endif
    [s.strata, levels] = encode_labels (caller, "'strata'", opts.strata, n);
    available = accumarray (double (s.strata), 1, [numel(levels), 1]);
  else
    s.strata = ones (n, 1);
    available = nsample;
  endif
  if (isempty (opts.sampsize))
    if (replace)
      s.sampsize = available;
    else
      s.sampsize = ceil (0.632 * available);
    endif
  else
    s.sampsize = check_count (caller, "sampsize", opts.sampsize, 1);
    if (numel (s.sampsize) != numel (available))
      error ([caller ":badOption"],
             "%s: 'sampsize' must hold %d value(s), one per stratum",
             caller, numel (available));
    endif
    if (! replace && any (s.sampsize > available))
      error ([caller ":badOption"],
             "%s: without replacement 'sampsize' cannot exceed the cases available",
             caller);
    endif
  endif

  ## A node smaller than nodesize is not split, so a tree could not grow
  ## from fewer draws than that.
  if (s.nodesize > sum (s.sampsize))
    error ([caller ":badOption"],
           "%s: 'nodesize' (%d) exceeds the %d cases drawn per tree",
           caller, s.nodesize, sum (s.sampsize));
  endif

  if (isempty (opts.classwt))
    s.ipi = 0;
    s.classwt = ones (nclass, 1);
  else
    if (unsupervised)
      error ([caller ":badOption"], "%s: 'classwt' needs labels", caller);
    endif
    s.ipi = 1;
    s.classwt = class_vector (caller, "classwt", opts.classwt, nclass);
    if (any (s.classwt < 0) || sum (s.classwt) <= 0)
      error ([caller ":badOption"],
             "%s: 'classwt' must be non-negative with a positive sum", caller);
    endif
  endif
  if (isempty (opts.cutoff))
    s.cutoff = ones (nclass, 1) / nclass;
  else
    s.cutoff = class_vector (caller, "cutoff", opts.cutoff, nclass);
    if (any (s.cutoff <= 0))
      error ([caller ":badOption"], "%s: 'cutoff' must be positive", caller);
    endif
  endif

  s.importance = importance;
  s.local_imp = local_imp;
  s.proximity = proximity;
  s.keep_inbag = keep_inbag;
  ## Every tree keeps its own slot of the forest arrays, which prediction
  ## needs.
  keep_forest = true;
  s.options = module_options ("addclass", unsupervised, "importance", importance,
                              "local_imp", local_imp, "proximity", proximity,
                              "oobprox", oobprox, "trace", trace,
                              "keep_forest", keep_forest, "replace", replace,
                              "stratify", stratified, "keep_inbag", keep_inbag);
endfunction

function v = class_vector (caller, name, value, nclass)
  if (! isnumeric (value) || ! isreal (value) || numel (value) != nclass
      || any (! isfinite (value(:))))
    error ([caller ":badOption"],
           "%s: '%s' must hold %d finite numbers, one per class", caller, name, nclass);
  endif
  v = double (value(:));
endfunction

## The test set in module form; placeholders when there is none.
function t = test_set (caller, opts, p, catmaps, classes, kind, unsupervised)
  t.available = ! isempty (opts.xtest);
  t.labelled = ! isempty (opts.ytest);
  if (! t.available)
    if (t.labelled)
      error ([caller ":badOption"], "%s: 'ytest' needs 'xtest'", caller);
    endif
    t.x = 0;
    t.y = int32 (0);
    t.n = 0;
    return;
  endif
  xts = check_data (caller, "'xtest'", opts.xtest, p);
  xts = apply_categories (caller, xts, catmaps);
  t.n = rows (xts);
  t.x = xts';
  if (t.labelled)
    if (unsupervised)
      error ([caller ":badOption"], "%s: 'ytest' needs training labels", caller);
    endif
    t.y = match_labels (caller, "'ytest'", opts.ytest, t.n, classes, kind);
  else
    ## The driver always scores the test set; without labels the scores
    ## are dropped from the model.
    t.y = ones (t.n, 1, "int32");
  endif
endfunction

## True class in rows, out-of-bag class in columns, then the error of each
## true class; cases never out of bag are left out.
function c = confusion_matrix (truth, predicted, nclass)
  seen = predicted > 0;
  counts = accumarray ([double(truth(seen)), double(predicted(seen))], 1,
                       [nclass, nclass]);
  class_error = 1 - diag (counts) ./ sum (counts, 2);
  c = [counts, class_error];
endfunction

function [imp, sd, names] = importance_table (impout, impSD, classes, kind, permuted)
  imp = impout;
  if (permuted)
    class_names = class_text (classes, kind);
    names = [class_names; {"MeanDecreaseAccuracy"; "MeanDecreaseGini"}]';
    sd = impSD;
  else
    names = {"MeanDecreaseGini"};
    sd = [];
  endif
endfunction

function names = class_text (classes, kind)
  if (any (strcmp (kind, {"numeric", "logical"})))
    names = arrayfun (@(c) num2str (c), classes, "UniformOutput", false);
  else
    names = classes;
  endif
endfunction

%!function [X, y] = two_blobs (n)
%!  ## Two well separated classes in the first two of four variables; the
%!  ## last two are noise.
%!  randn ("state", 42);
%!  rand ("state", 42);
%!  X = [randn(n, 2); randn(n, 2) + 4];
%!  X = [X, rand(2 * n, 2)];
%!  y = [ones(n, 1); 2 * ones(n, 1)];
%!endfunction

%!test
%! ## Every kind of label gives the same classes in its own type, and the
%! ## OOB predictions come back in that type.
%! [X, y] = two_blobs (30);
%! names = {"low"; "high"};
%! kinds = {int8(10 * y), int8([10; 20]);
%!          y == 2, [false; true];
%!          names(y), {"high"; "low"};
%!          char(names(y)), {"high"; "low"};
%!          "ab"(y), {"a"; "b"};
%!          y + 0.5, [1.5; 2.5]};
%! for k = 1:rows (kinds)
%!   model = forest_train (X, kinds{k, 1}, "ntree", 25);
%!   assert (model.classes, kinds{k, 2});
%!   assert (class (model.oob.predicted), class (kinds{k, 1}));
%!   assert (size (model.oob.votes), [60 2]);
%!   assert (model.oob.error < 0.1);
%! endfor

%!test
%! ## The sizes and results that the options ask for.
%! [X, y] = two_blobs (20);
%! n = rows (X);
%! model = forest_train (X, y, "ntree", 7, "importance", true, "localImp", true, ...
%!                       "proximity", true, "keep_inbag", true, ...
%!                       "replace", false, "sampsize", 25);
%! assert (model.ntree, 7);
%! assert (columns (model.forest.nodestatus), 7);
%! assert (numel (model.forest.ndbigtree), 7);
%! assert (size (model.oob.err_rate), [7 3]);
%! assert (model.importance_names, {"1", "2", "MeanDecreaseAccuracy", "MeanDecreaseGini"});
%! assert (size (model.importance), [4 4]);
%! assert (size (model.importance_sd), [4 3]);
%! assert (size (model.local_importance), [n 4]);
%! assert (size (model.proximity), [n n]);
%! assert (diag (model.proximity), ones (n, 1));
%! assert (model.proximity, model.proximity');
%! ## Without replacement each tree holds exactly sampsize distinct cases.
%! assert (sum (model.inbag, 1), 25 * ones (1, 7));
%! ## Informative variables matter more than the noise ones. Enough trees
%! ## that both informative variables are split on in some tree whatever the
%! ## clock's seed (with 7 trees one of them is left out about once in 40).
%! ranked = forest_train (X, y, "ntree", 60, "importance", true);
%! assert (min (ranked.importance(1:2, 3)) > max (ranked.importance(3:4, 3)));
%! ## Without importance only the Gini column.
%! plain = forest_train (X, y, "ntree", 5);
%! assert (plain.importance_names, {"MeanDecreaseGini"});
%! assert (size (plain.importance), [4 1]);
%! assert (! isfield (plain, "proximity") && ! isfield (plain, "inbag"));

%!test
%! ## mtry and nodesize reach the trees: with every variable tried, every
%! ## root splits on an informative variable; large terminal nodes give
%! ## smaller trees.
%! [X, y] = two_blobs (40);
%! all_vars = forest_train (X, y, "ntree", 20, "mtry", 4);
%! assert (all (ismember (all_vars.forest.bestvar(1, :), [1 2])));
%! assert (all_vars.mtry, 4);
%! small = forest_train (X + 0.8 * randn (size (X)), y, "ntree", 20, "nodesize", 1);
%! coarse = forest_train (X + 0.8 * randn (size (X)), y, "ntree", 20, "nodesize", 30);
%! assert (mean (coarse.forest.ndbigtree) < mean (small.forest.ndbigtree));
%! assert (coarse.nrnodes < small.nrnodes);

%!test
%! ## A cutoff that favours class 2 heavily sends every case with any OOB
%! ## vote for class 2 there; class weights come back normalised per case.
%! [X, y] = two_blobs (20);
%! model = forest_train (X + randn (size (X)), y, "ntree", 15, "cutoff", [0.999 0.001]);
%! some_vote = model.oob.votes(:, 2) > 0;
%! assert (any (some_vote & y == 1));
%! assert (all (model.oob.predicted(some_vote) == 2));
%! assert (model.cutoff, [0.999; 0.001]);
%! weighted = forest_train (X, y, "ntree", 5, "classwt", [1 3]);
%! assert (weighted.classwt, [40 * 0.25 / 20; 40 * 0.75 / 20], 1e-12);

%!test
%! ## Stratified sampling draws sampsize(j) cases from stratum j.
%! [X, y] = two_blobs (20);
%! strata = repmat ({"s1"; "s2"}, 20, 1);
%! model = forest_train (X, y, "ntree", 6, "strata", strata, "sampsize", [3 5], ...
%!                       "replace", false, "keep_inbag", true);
%! assert (sum (model.inbag(strcmp (strata, "s1"), :), 1), 3 * ones (1, 6));
%! assert (sum (model.inbag(strcmp (strata, "s2"), :), 1), 5 * ones (1, 6));

%!test
%! ## Categorical columns: levels coded 1..k and stored; the class follows
%! ## the level, and with both variables tried every root finds the split
%! ## of the levels {20, 40} from {10, 30}.
%! rand ("state", 1);
%! level = repmat ([10; 20; 30; 40], 15, 1);
%! y = 1 + (level == 20 | level == 40);
%! X = [level, rand(60, 1)];
%! model = forest_train (X, y, "ntree", 20, "categorical", 1, "mtry", 2);
%! assert (model.catmaps{1}, [10; 20; 30; 40]);
%! assert (isempty (model.catmaps{2}));
%! assert (model.cat, int32 ([4; 1]));
%! assert (model.maxcat, 4);
%! assert (model.oob.error, 0);
%! assert (all (model.forest.bestvar(1, :) == 1));
%! same = forest_train (X, y, "ntree", 20, "categorical", [true false]);
%! assert (same.catmaps, model.catmaps);

%!test
%! ## A labelled test set gives predictions and an error curve.  With two
%! ## classes and an odd number of trees no vote is tied, so the test
%! ## predictions are exactly what the stored forest predicts for those cases.
%! [X, y] = two_blobs (20);
%! model = forest_train (X(1:2:end, :), y(1:2:end), "ntree", 11, ...
%!                       "xtest", X(2:2:end, :), "ytest", y(2:2:end), "proximity", true);
%! assert (size (model.test.predicted), [20 1]);
%! assert (model.test.predicted, forest_predict (model, X(2:2:end, :)));
%! assert (mean (model.test.predicted == y(2:2:end)) > 0.75);
%! assert (model.test.err_rate(end, 1), mean (model.test.predicted != y(2:2:end)), eps);
%! assert (size (model.test.err_rate), [11 3]);
%! assert (size (model.test.proximity), [20 40]);
%! unlabelled = forest_train (X, y, "ntree", 5, "xtest", X(1:3, :));
%! assert (isempty (unlabelled.test.err_rate));

%!test
%! ## Unsupervised: proximities within a cluster exceed those across.
%! [X, y] = two_blobs (15);
%! model = forest_train (X(:, 1:2), [], "ntree", 100);
%! assert (model.type, "unsupervised");
%! assert (model.classes, {"real"; "synthetic"});
%! same = model.proximity(y == 1, y == 1);
%! across = model.proximity(y == 1, y == 2);
%! assert (mean (same(:)) > 2 * mean (across(:)));

%!test
%! ## trace prints the OOB error every N trees; otherwise nothing is printed.
%! [X, y] = two_blobs (10);
%! text = evalc ('forest_train (X, y, "ntree", 6, "trace", 3);');
%! assert (numel (strfind (text, "%")) >= 2);
%! assert (! isempty (regexp (text, '^\s*3:', "lineanchors")));
%! assert (! isempty (regexp (text, '^\s*6:', "lineanchors")));
%! assert (isempty (evalc ('forest_train (X, y, "ntree", 6);')));
%! ## verbose prints one time-stamped line per tree.
%! text = evalc ('forest_train (X, y, "ntree", 3, "verbose", true);');
%! assert (numel (regexp (text, '^tree num [0-2] created at ', "lineanchors")), 3);

%!error <at least one case> forest_train (zeros (0, 3), [])
%!error <NaN or Inf> forest_train ([1 NaN; 2 3], [1; 2])
%!error <one label per case> forest_train (rand (4, 2), [1 2 1])
%!error <single class> forest_train (rand (4, 2), ones (4, 1))
%!error <unknown option 'ntrees'> forest_train (rand (4, 2), [1 2 1 2], "ntrees", 5)
%!error <name/value pairs> forest_train (rand (4, 2), [1 2 1 2], "ntree")
%!error <must not exceed the 2 variables> forest_train (rand (4, 2), [1 2 1 2], "mtry", 3)
%!error <whole numbers> forest_train (rand (4, 2), [1 2 1 2], "ntree", 2.5)
%!error <cannot exceed the cases> forest_train (rand (4, 2), [1 2 1 2], "replace", false, "sampsize", 5)
%!error <one per stratum> forest_train (rand (4, 2), [1 2 1 2], "strata", [1 1 2 2], "sampsize", 2)
%!error <one per class> forest_train (rand (4, 2), [1 2 1 2], "classwt", [1 2 3])
%!error <must be positive> forest_train (rand (4, 2), [1 2 1 2], "cutoff", [0.5 0])
%!error <without labels> forest_train (rand (4, 2), [], "strata", [1 1 2 2])
%!error <at most 32> forest_train ((1:40)', repmat ([1; 2], 20, 1), "categorical", 1)
%!error <column indices> forest_train (rand (4, 2), [1 2 1 2], "categorical", 3)
%!error <not among the training classes> forest_train (rand (4, 2), [1 2 1 2], "xtest", rand (2, 2), "ytest", [1 3])
%!error <the level 5> forest_train ([1; 2; 1; 2], [1 2 1 2], "categorical", 1, "xtest", 5)
%!error <exceeds the 4 cases> forest_train (rand (4, 2), [1 2 1 2], "nodesize", 5)
%!error <true or false> forest_train (rand (4, 2), [1 2 1 2], "importance", 2)
