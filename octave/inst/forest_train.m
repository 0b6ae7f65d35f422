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

## Trains a classification forest: turns cases in rows and labels of any
## type into the module problem (variables in rows, int32 class codes
## 1..K), trains with sylvaparallel (seeded, on every core) or, with
## "engine" "exact", with sylvafit, and turns the results into a model.
function model = forest_train (X, Y, varargin)
  if (nargin < 2)
    print_usage ();
  endif
  caller = "forest_train";
  defaults = training_defaults (columns (X), isempty (Y));
  opts = parse_options (caller, defaults, varargin);
  engine = check_engine (caller, opts.engine);
  prob = forest_problem (caller, X, Y, opts);

  if (strcmp (engine, "exact"))
    for name = {"seed", "trees", "threads"}
      if (opts.given_.(name{1}))
        error ([caller ":badOption"],
               "%s: '%s' needs the parallel engine; the exact engine seeds from the clock",
               caller, name{1});
      endif
    endfor
    model = forest_model (prob, train_exact (prob), "exact", []);
    return;
  endif

  seed = check_seed (caller, opts.seed);
  threads = check_count (caller, "threads", opts.threads, 1);
  if (! isscalar (threads))
    error ([caller ":badOption"], "%s: 'threads' must be a scalar", caller);
  endif
  ntree = prob.settings.ntree;
  if (isempty (opts.trees))
    trees = [1 ntree];
  else
    trees = check_count (caller, "trees", opts.trees, 1)';
    if (numel (trees) != 2 || trees(1) > trees(2) || trees(2) > ntree)
      error ([caller ":badOption"],
             "%s: 'trees' must be [first last] with 1 <= first <= last <= ntree (%d)",
             caller, ntree);
    endif
  endif
  check_memory (caller, prob, seed, trees, threads);

  if (isequal (trees, [1 ntree]))
    r = train_parallel (prob, seed, threads);
    model = forest_model (prob, r, "parallel", seed);
  else
    o = parallel_options (prob, seed, trees, threads);
    part = sylvaparallel ("train", prob.x, prob.codes(1:prob.n), o);
    model = sylva_forest (struct ("type", "part", "engine", "parallel",
                                  "seed", seed, "ntree", ntree, "trees", trees,
                                  "nvar", prob.p, "ncase", prob.n,
                                  "classes", {prob.classes},
                                  "label_kind", prob.kind,
                                  "data", data_fingerprint (prob),
                                  "options", stored_options (opts),
                                  "part", part));
  endif
endfunction

function defaults = training_defaults (p, unsupervised)
  defaults = struct ("ntree", 500, "mtry", max (1, floor (sqrt (p))),
                     "nodesize", 1, "replace", true, "sampsize", [],
                     "strata", [], "classwt", [], "cutoff", [],
                     "categorical", [], "importance", false,
                     "localImp", false, "proximity", unsupervised,
                     "oobprox", false, "keep_inbag", false, "xtest", [],
                     "ytest", [], "trace", 0, "verbose", false,
                     "seed", [], "threads", nproc (), "trees", [],
                     "engine", "parallel");
endfunction

function engine = check_engine (caller, engine)
  if (! ischar (engine) || ! any (strcmpi (engine, {"parallel", "exact"})))
    error ([caller ":badOption"], "%s: 'engine' must be \"parallel\" or \"exact\"", caller);
  endif
  engine = lower (engine);
endfunction

## A seed given, or one drawn from the clock (microseconds), so that
## calls in the same second still differ.
function seed = check_seed (caller, seed)
  largest_seed = 2^53;
  if (isempty (seed))
    seed = mod (floor (time () * 1e6), largest_seed);
    return;
  endif
  if (! isnumeric (seed) || ! isreal (seed) || ! isscalar (seed)
      || ! (double (seed) >= 0 && double (seed) <= largest_seed)
      || double (seed) != fix (double (seed)))
    error ([caller ":badOption"],
           "%s: 'seed' must be a whole number in 0..2^53", caller);
  endif
  seed = double (seed);
endfunction

## The options a part keeps, so that forest_merge can rebuild the problem
## and refuse parts trained with other options: everything but the seed
## (kept on its own), the tree range, the threads and the printing.
function o = stored_options (opts)
  o = rmfield (opts, {"given_", "seed", "trees", "threads", "trace", "verbose", "engine"});
endfunction

## The spec modules, exactly as they are: clock seed, sylvafit's
## arguments, forest arrays of its node capacity.  Test-set votes come
## from sylvavote, so that the test labels follow the package's rule.
function r = train_exact (prob)
  s = prob.settings;
  t = prob.test;
  n = prob.n;
  nclass = numel (prob.classes);
  x = prob.x;
  nsample = n;
  if (prob.unsupervised)
    ## The module fills the second half with synthetic cases before
    ## every tree.
    x = [x, x];
    nsample = 2 * n;
  endif
  [nrnodes, ~, xbestsplit, classwt, cutoff, treemap, nodestatus, nodeclass, ...
   bestvar, ndbigtree, ~, ~, r.counttr, r.prox, r.impmat, r.imprt, r.impsd, ...
   r.errtr, r.inbag, ~, r.proxts, r.errts] = ...
      sylvafit (x, prob.codes, nclass, s.ntree, s.mtry, prob.cat,
                int32 (max (prob.cat)), int32 (s.sampsize), int32 (s.strata),
                s.options, int32 (s.ipi), s.classwt, s.cutoff,
                int32 (s.nodesize), int32 (sum (s.sampsize)), n, prob.p,
                nsample, t.available, t.x, t.y, t.n, double (s.verbose));
  r.classwt = classwt;
  r.forest = struct ("xbestsplit", xbestsplit, "treemap", treemap,
                     "nodestatus", nodestatus, "nodeclass", nodeclass,
                     "bestvar", bestvar, "ndbigtree", ndbigtree);
  r.countts = [];
  if (t.available)
    [~, ~, r.countts] = sylvavote (t.x, nrnodes, s.ntree, xbestsplit, classwt,
                                   cutoff, treemap, nodestatus, nodeclass,
                                   bestvar, ndbigtree, nclass, 0, 0, 0,
                                   prob.cat, max (prob.cat));
  endif
endfunction

## The whole forest in one module call, or with "trace"/"verbose" in
## chunks of trees that print the progress and merge into the same forest.
function r = train_parallel (prob, seed, threads)
  s = prob.settings;
  ntree = s.ntree;
  y = prob.codes(1:prob.n);
  o = parallel_options (prob, seed, [1 ntree], threads);
  if (s.trace == 0 && ! s.verbose)
    r = sylvaparallel ("train", prob.x, y, o);
    return;
  endif
  chunks_when_verbose = 10;
  if (s.trace > 0)
    chunk = s.trace;
  else
    chunk = ceil (ntree / chunks_when_verbose);
  endif
  printf ("forest_train: %d trees on %d cases x %d variables, classes %s; %d threads, seed %d\n",
          ntree, prob.n, prob.p, class_names (prob), threads, seed);
  started = tic ();
  parts = {};
  for first = 1:chunk:ntree
    last = min (first + chunk - 1, ntree);
    o.trees = [first last];
    if (first == 1 && last == ntree)
      r = sylvaparallel ("train", prob.x, y, o);
    else
      parts{end+1} = sylvaparallel ("train", prob.x, y, o);
    endif
    elapsed = toc (started);
    printf ("  %6d of %d trees  %8.1f s elapsed, about %.1f s left\n",
            last, ntree, elapsed, elapsed / last * (ntree - last));
    fflush (stdout);
  endfor
  if (! isempty (parts))
    o.trees = [1 ntree];
    r = sylvaparallel ("merge", prob.x, y, o, parts);
  endif
  if (s.trace > 0)
    print_error_table (prob, r, s.trace);
  endif
  printf ("  done in %.1f s\n", toc (started));
endfunction

function text = class_names (prob)
  if (iscellstr (prob.classes))
    names = prob.classes';
  else
    names = arrayfun (@(c) num2str (c), prob.classes', "UniformOutput", false);
  endif
  text = strjoin (names, ", ");
endfunction

## Out-of-bag (and labelled test set) error rates in percent every `step`
## trees, one column per class, headed by the class names.
function print_error_table (prob, r, step)
  if (iscellstr (prob.classes))
    names = prob.classes';
  else
    names = arrayfun (@(c) num2str (c), prob.classes', "UniformOutput", false);
  endif
  labelled_test = ! isempty (r.errts);
  printf ("  trees      OOB%s", sprintf (" %8s", names{:}));
  if (labelled_test)
    printf (" |    test%s", sprintf (" %8s", names{:}));
  endif
  printf ("\n");
  for t = step:step:columns (r.errtr)
    printf ("  %5d: %7.2f%%%s", t, 100 * r.errtr(1, t), sprintf (" %7.2f%%", 100 * r.errtr(2:end, t)));
    if (labelled_test)
      printf (" | %6.2f%%%s", 100 * r.errts(1, t), sprintf (" %7.2f%%", 100 * r.errts(2:end, t)));
    endif
    printf ("\n");
  endfor
endfunction

## Refuses a training whose results would not fit in the memory available,
## before it starts.  The results other than the trees have known sizes;
## a tree holds at most two nodes per case drawn, and where that bound is
## too large a first tree is grown to measure a tree's size.
function check_memory (caller, prob, seed, trees, threads)
  available = available_memory ();
  if (isempty (available))
    return;
  endif
  s = prob.settings;
  t = prob.test;
  ntrees = trees(2) - trees(1) + 1;
  nclass = numel (prob.classes);
  cases = numel (prob.codes);
  double_bytes = 8;
  int_bytes = 4;
  ## Node arrays: xbestsplit (double), treemap (2 int32), nodestatus,
  ## nodeclass and bestvar (int32).
  node_bytes = double_bytes + 5 * int_bytes;
  ## The trees exist twice at the end of a call: compact in the engine and
  ## padded in the result.
  copies = 2;
  parts = struct ("what", {}, "bytes", {});
  parts(end+1) = struct ("what", "error curves", "bytes",
                         2 * (nclass + 1) * s.ntree * double_bytes);
  parts(end+1) = struct ("what", "votes", "bytes", (cases + t.n) * nclass * double_bytes);
  if (s.proximity)
    parts(end+1) = struct ("what", "proximity", "bytes",
                           copies * (prob.n ^ 2 + t.n * (t.n + prob.n)) * double_bytes);
  endif
  if (s.keep_inbag)
    parts(end+1) = struct ("what", "in-bag matrix", "bytes", copies * prob.n * s.ntree * int_bytes);
  endif
  if (s.local_imp)
    parts(end+1) = struct ("what", "casewise importance", "bytes",
                           copies * prob.p * cases * double_bytes);
  endif
  largest_tree = 2 * min (sum (s.sampsize), cases) + 1;
  forest_bytes = copies * ntrees * largest_tree * node_bytes;
  if (sum ([parts.bytes]) + forest_bytes > available)
    ## Grow one tree and allow its trees half as many nodes again.
    margin = 1.5;
    o = parallel_options (prob, seed, [trees(1) trees(1)], threads);
    o.importance = false;
    o.localImp = false;
    o.proximity = false;
    o.oobProx = false;
    o.keepInbag = false;
    probe = sylvaparallel ("train", prob.x, prob.codes(1:prob.n), o);
    forest_bytes = copies * ntrees * margin * double (probe.forest.ndbigtree) * node_bytes;
  endif
  parts(end+1) = struct ("what", sprintf ("%d trees", ntrees), "bytes", forest_bytes);
  needed = sum ([parts.bytes]);
  if (needed > available)
    [~, largest] = max ([parts.bytes]);
    error ([caller ":tooLarge"],
           "%s: this training needs about %s of memory (%s for the %s), more than the %s available",
           caller, byte_text (needed), byte_text (parts(largest).bytes),
           parts(largest).what, byte_text (available));
  endif
endfunction

## Memory available to a new allocation, in bytes, from /proc/meminfo;
## empty where the system does not tell.
function bytes = available_memory ()
  bytes = [];
  [fid, ~] = fopen ("/proc/meminfo", "r");
  if (fid < 0)
    return;
  endif
  text = fread (fid, Inf, "char=>char")';
  fclose (fid);
  found = regexp (text, 'MemAvailable:\s*(\d+)\s*kB', "tokens", "once");
  if (! isempty (found))
    bytes = str2double (found{1}) * 1024;
  endif
endfunction

function text = byte_text (bytes)
  gigabyte = 2^30;
  megabyte = 2^20;
  if (bytes >= gigabyte)
    text = sprintf ("%.1f GB", bytes / gigabyte);
  else
    text = sprintf ("%.1f MB", bytes / megabyte);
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
