## Private helper of the sylva package: the training problem of forest_train
## and forest_merge in module form.
##
## PROB = forest_problem (CALLER, X, Y, OPTS) checks the data X (cases in
## rows), the labels Y (empty: unsupervised) and the options OPTS parsed by
## forest_train, and returns a struct with: x (p x n, one column per case),
## codes (int32 class codes, 2n of them when unsupervised: the real cases
## then the synthetic ones), classes, kind (see encode_labels),
## unsupervised, n, p, catmaps, cat (see encode_categories), settings (the
## checked options: ntree, mtry, nodesize, sampsize, strata, ipi, classwt,
## cutoff, importance, local_imp, proximity, oobprox, keep_inbag, trace,
## verbose, replace, stratified and the sylvafit Options vector) and test
## (available, labelled, x p x m, y int32 m, n).  Bad data or options
## raise CALLER:<reason>.

function prob = forest_problem (caller, X, Y, opts)
  X = check_data (caller, "X", X);
  [n, p] = size (X);
  if (n < 1 || p < 1)
    error ([caller ":badData"], "%s: X must hold at least one case and one variable", caller);
  endif
  prob.unsupervised = isempty (Y);
  if (! prob.unsupervised && ! ischar (Y) && numel (Y) != n && numel (Y) == p)
    error ([caller ":badData"],
           ["%s: X must hold one case per row, but it has %d rows and Y holds %d ", ...
            "labels, one per column of X (is X transposed?)"], caller, n, p);
  endif
  if (prob.unsupervised)
    prob.classes = {"real"; "synthetic"};
    prob.kind = "cellstr";
    prob.codes = int32 ([ones(n, 1); 2 * ones(n, 1)]);
    nsample = 2 * n;
  else
    [prob.codes, prob.classes, prob.kind] = encode_labels (caller, "Y", Y, n);
    nsample = n;
    if (numel (prob.classes) < 2)
      error ([caller ":oneClass"],
             "%s: Y holds a single class; supervised training needs two or more",
             caller);
    endif
  endif
  nclass = numel (prob.classes);
  prob.n = n;
  prob.p = p;
  [X, prob.catmaps, prob.cat] = encode_categories (caller, X, opts.categorical);
  prob.x = X';
  prob.settings = training_settings (caller, opts, n, p, nsample, nclass,
                                     prob.unsupervised);
  prob.test = test_set (caller, opts, p, prob.catmaps, prob.classes, prob.kind,
                        prob.unsupervised);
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
  s.replace = check_flag (caller, "replace", opts.replace);
  importance = check_flag (caller, "importance", opts.importance);
  local_imp = check_flag (caller, "localImp", opts.localImp);
  proximity = check_flag (caller, "proximity", opts.proximity);
  s.oobprox = check_flag (caller, "oobprox", opts.oobprox);
  s.keep_inbag = check_flag (caller, "keep_inbag", opts.keep_inbag);
  ## An empty verbose leaves the printing to the training's expected time.
  s.verbose_when_slow = isempty (opts.verbose);
  s.verbose = ! s.verbose_when_slow && check_flag (caller, "verbose", opts.verbose);
  s.trace = check_count (caller, "trace", opts.trace, 0);
  if (! isscalar (s.trace))
    error ([caller ":badOption"], "%s: 'trace' must be a scalar", caller);
  endif
  ## Casewise importance is computed by the permutation step, and the
  ## restricted proximity needs the proximity counts.
  s.importance = importance || local_imp;
  s.local_imp = local_imp;
  s.proximity = proximity || s.oobprox;

  s.stratified = ! isempty (opts.strata);
  if (s.stratified)
    if (unsupervised)
      error ([caller ":badOption"],
             "%s: 'strata' cannot be used without labels", caller);
    endif
    [s.strata, levels] = encode_labels (caller, "'strata'", opts.strata, n);
    available = accumarray (double (s.strata), 1, [numel(levels), 1]);
  else
    s.strata = ones (n, 1, "int32");
    available = nsample;
  endif
  if (isempty (opts.sampsize))
    if (s.replace)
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
    if (! s.replace && any (s.sampsize > available))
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

  ## Every tree keeps its own slot of the forest arrays, which prediction
  ## needs.
  keep_forest = true;
  s.options = module_options ("addclass", unsupervised, "importance", s.importance,
                              "local_imp", local_imp, "proximity", s.proximity,
                              "oobprox", s.oobprox, "trace", s.trace,
                              "keep_forest", keep_forest, "replace", s.replace,
                              "stratify", s.stratified, "keep_inbag", s.keep_inbag);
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
    ## The exact driver always scores the test set; without labels the
    ## scores are dropped from the model.
    t.y = ones (t.n, 1, "int32");
  endif
endfunction
