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
## @item seed
## the seed of the forest's random streams, a whole number in 0..2^53
## (drawn from the clock).  It is kept in @code{@var{model}.seed}: the
## same data, options and seed give the same model, for any number of
## threads, so @code{forest_train (@var{X}, @var{Y}, "seed", @var{model}.seed,
## @dots{})} rebuilds a model.
## @item threads
## threads to train on (every core: @code{nproc ()}); the model does not
## depend on it.
## @item trees
## @code{[@var{first} @var{last}]}: grow only these trees of the
## @code{ntree}-tree forest and return a part (its @code{type} is
## @code{"part"}) for @code{forest_merge}, which combines parts trained in
## other processes or on other machines with the same data, options and
## seed into the model of one call.
## @item engine
## @code{"parallel"} (default) or @code{"exact"}: train with the compiled
## modules @code{sylvafit} and @code{sylvavote} exactly as they are (one
## thread, seeded from the clock second; @code{seed}, @code{threads} and
## @code{trees} are refused).
## @item compact
## return the forest packed as @code{forest_compact} packs it (false): the
## training then never holds the trees a second time in padded node
## arrays, and the model predicts exactly as the unpacked one.  The
## training results stay in the model (@code{forest_compact} leaves them
## out).  Not for a part: compact the model @code{forest_merge} returns.
## @item trace
## print the progress every N trees (trees done, time elapsed, an estimate
## of the time left) and, at the end, the OOB error (and the test-set
## error) every N trees, per class by name (0: quiet).  With the exact
## engine the module prints its own lines.
## @item verbose
## print the progress about every tenth of the forest: true, false, or
## @code{[]} (the default) to print the trees done and the time left every
## tenth of the forest once the training is expected to take longer than
## 10 s.  A part (option @code{trees}) and the exact engine print nothing
## unless asked.  The model does not depend on the printing.
## @end table
##
## Typing the name of a model prints a summary (kind, trees, seed, classes,
## data, OOB error, size in memory); its fields are read as in a struct,
## and @code{struct (@var{model})} shows them all.  The fields:
## @code{type}, @code{engine}, @code{seed}, @code{ntree}, @code{mtry}, @code{nodesize},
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
## @code{votes} m x K, @code{err_rate}, @code{proximity}).  The forest
## keeps each tree's nodes only, padded to the largest tree (int32 arrays
## but the split values).
##
## Labels are decided by one rule throughout the package: the class with
## the largest votes / cutoff, the first class of @code{classes} among
## equals; @code{oob.predicted}, @code{test.predicted} and
## @code{forest_predict} agree.  A case that is never out of bag gets no
## label (NaN, 0, false or an empty text, by label type).
##
## Before it starts, a training whose results would not fit in the memory
## available is refused (@code{forest_train:tooLarge}), naming the size.
##
## Example:
## @example
## @group
## X = [randn(50, 2); randn(50, 2) + 2];
## Y = [repmat(@{"a"@}, 50, 1); repmat(@{"b"@}, 50, 1)];
## model = forest_train (X, Y, "ntree", 100, "importance", true);
## model.oob.error
## labels = forest_predict (model, [0 0; 2 2])
## again = forest_train (X, Y, "ntree", 100, "importance", true,
##                       "seed", model.seed);
## isequal (again, model)
##   @result{} 1
## @end group
## @end example
## @seealso{forest_predict, forest_merge, sylvaparallel, sylvafit}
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
  [engine, threads] = check_engine_options (caller, opts, {"seed", "trees", "threads"});
  compact = check_flag (caller, "compact", opts.compact);
  prob = forest_problem (caller, X, Y, opts);

  if (strcmp (engine, "exact"))
    model = forest_model (prob, train_exact (prob), "exact", []);
    if (compact)
      model = forest_compact (model, "keep_results", true);
    endif
    return;
  endif

  seed = check_seed (caller, opts.seed);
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
    if (compact && ! isequal (trees, [1 ntree]))
      error ([caller ":badOption"],
             "%s: 'compact' is for a whole forest; compact the model forest_merge returns",
             caller);
    endif
  endif
  check_memory (caller, prob, seed, trees, threads);

  if (isequal (trees, [1 ntree]))
    r = train_parallel (prob, seed, threads, compact);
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
                     "ytest", [], "trace", 0, "verbose", [],
                     "seed", [], "threads", nproc (), "trees", [],
                     "engine", "parallel", "compact", false);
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
  o = rmfield (opts, {"given_", "seed", "trees", "threads", "trace", "verbose", "engine", ...
                      "compact"});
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
%! ## Informative variables matter more than the noise ones.
%! ranked = forest_train (X, y, "ntree", 60, "importance", true, "seed", 3);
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
%! ## A labelled test set gives predictions, votes and an error curve; the
%! ## test predictions and votes are what the stored forest gives for those
%! ## cases, also where votes tie (an even number of trees), on both engines.
%! [X, y] = two_blobs (20);
%! xtest = X(2:2:end, :) + randn (20, 4);
%! for engine = {"parallel", "exact"}
%!   tied = forest_train (X(1:2:end, :), y(1:2:end), "ntree", 4, "engine", engine{1}, ...
%!                        "xtest", xtest, "ytest", y(2:2:end));
%!   [labels, ~, votes] = forest_predict (tied, xtest);
%!   assert (tied.test.predicted, labels);
%!   assert (tied.test.votes, votes);
%! endfor
%! model = forest_train (X(1:2:end, :), y(1:2:end), "ntree", 11, ...
%!                       "xtest", X(2:2:end, :), "ytest", y(2:2:end), "proximity", true);
%! assert (size (model.test.predicted), [20 1]);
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
%! ## trace prints the progress every N trees, then the OOB and test error
%! ## every N trees under the class names; without it nothing is printed,
%! ## and the model does not depend on the printing.
%! [X, y] = two_blobs (10);
%! names = {"low"; "high"}(y);
%! test_cases = [1 2 11 12];
%! args = {"ntree", 6, "seed", 4, "xtest", X(test_cases, :), "ytest", names(test_cases)};
%! text = evalc ('model = forest_train (X, names, args{:}, "trace", 3);');
%! assert (! isempty (regexp (text, 'classes high, low', "once")));
%! assert (numel (regexp (text, '^\s+[36] of 6 trees .* s elapsed, about .* s left$', "lineanchors", "dotexceptnewline")), 2);
%! assert (! isempty (regexp (text, '^\s+trees\s+OOB\s+high\s+low\s+\|\s+test\s+high\s+low$', "lineanchors", "once")));
%! assert (numel (regexp (text, '^\s+[36]:\s+[\d.]+%', "lineanchors")), 2);
%! quiet = forest_train (X, names, args{:});
%! assert (isequal (model, quiet));
%! assert (isempty (evalc ('forest_train (X, y, "ntree", 6);')));
%! assert (isempty (evalc ('forest_train (X, y, "ntree", 6, "verbose", false);')));
%! text = evalc ('forest_train (X, y, "ntree", 20, "verbose", true);');
%! assert (numel (regexp (text, ' of 20 trees ', "lineanchors")), 10);
%! ## The exact engine's module prints a time-stamped line per tree.
%! text = evalc ('forest_train (X, y, "ntree", 3, "verbose", true, "engine", "exact");');
%! assert (numel (regexp (text, '^tree num [0-2] created at ', "lineanchors")), 3);

%!test
%! ## A seed rebuilds the model, on any number of threads; the seed drawn
%! ## from the clock is kept in the model and rebuilds it too.
%! [X, y] = two_blobs (15);
%! args = {"ntree", 20, "importance", true, "proximity", true, "keep_inbag", true};
%! first = forest_train (X, y, args{:}, "seed", 11, "threads", 1);
%! assert (first.seed, 11);
%! assert (first.engine, "parallel");
%! assert (isequal (forest_train (X, y, args{:}, "seed", 11, "threads", 2), first));
%! assert (isequal (forest_train (X, y, args{:}, "seed", int64 (11), "threads", 3), first));
%! assert (! isequal (forest_train (X, y, args{:}, "seed", 12), first));
%! drawn = forest_train (X, y, args{:});
%! assert (isequal (forest_train (X, y, args{:}, "seed", drawn.seed), drawn));
%! ## The compact forest: int32 node arrays, padded to the largest tree.
%! f = first.forest;
%! assert (class (f.treemap), "int32");
%! assert (class (f.bestvar), "int32");
%! assert (rows (f.nodestatus), double (max (f.ndbigtree)));
%! ## The exact engine: the exact modules, clock seed.
%! exact = forest_train (X, y, args{:}, "engine", "exact");
%! assert (exact.engine, "exact");
%! assert (isempty (exact.seed));
%! assert (exact.nrnodes, 2 * numel (y) + 1);

%!test
%! ## A model prints a summary, not its arrays.
%! [X, y] = two_blobs (10);
%! model = forest_train (X, {"no"; "yes"}(y), "ntree", 9, "seed", 2);
%! text = evalc ("model");
%! assert (! isempty (strfind (text, "classes    2: no, yes")));
%! assert (! isempty (strfind (text, "trees      9, seed 2")));
%! assert (! isempty (regexp (text, 'OOB error\s+[\d.]+ %', "once")));
%! assert (! isempty (regexp (text, 'size\s+[\d.]+ kB', "once")));
%! assert (numel (strsplit (strtrim (text), "\n")) < 10);

%!test
%! ## A training whose results cannot fit in memory is refused before it
%! ## starts, naming the size: proximities of 10^5 cases (75 GB, held twice
%! ## at the end of the call), and the
%! ## trees of a forest far larger than the memory.
%! y = repmat ([1; 2], 50000, 1);
%! fail ('forest_train ((1:100000)'', y, "proximity", true)', ...
%!       "needs about .* GB of memory \\(149.0 GB for the proximity\\)");
%! rand ("state", 1);
%! fail ("forest_train (rand (2000, 2), rand (2000, 1) > 0.5, 'ntree', 1e7)", ...
%!       "needs about .* GB of memory \\(.* GB for the 10000000 trees\\)");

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
%!error <'seed' must be a whole number> forest_train (rand (4, 2), [1 2 1 2], "seed", -1)
%!error <'seed' must be a whole number> forest_train (rand (4, 2), [1 2 1 2], "seed", 0.5)
%!error <'seed' must be a whole number> forest_train (rand (4, 2), [1 2 1 2], "seed", [1 2])
%!error <'seed' must be a whole number> forest_train (rand (4, 2), [1 2 1 2], "seed", 2^54)
%!error <'threads' must hold whole numbers of at least 1> forest_train (rand (4, 2), [1 2 1 2], "threads", 0)
%!error <'threads' must be a scalar> forest_train (rand (4, 2), [1 2 1 2], "threads", [1 2])
%!error <'trees' must be \[first last\]> forest_train (rand (4, 2), [1 2 1 2], "ntree", 5, "trees", [4 3])
%!error <'trees' must be \[first last\]> forest_train (rand (4, 2), [1 2 1 2], "ntree", 5, "trees", [1 6])
%!error <'trees' must be \[first last\]> forest_train (rand (4, 2), [1 2 1 2], "ntree", 5, "trees", 2)
%!error <'engine' must be> forest_train (rand (4, 2), [1 2 1 2], "engine", "fast")
%!error <is X transposed\?> forest_train (rand (2, 6), [1 2 1 2 1 2])

%!test
%! ## A sparse X trains as its full copy would.
%! [X, y] = two_blobs (30);
%! X(abs (X) < 0.5) = 0;
%! dense = forest_train (X, y, "ntree", 5, "seed", 2);
%! sparse_model = forest_train (sparse (X), y, "ntree", 5, "seed", 2);
%! assert (sparse_model.forest, dense.forest);
%!error <'seed' needs the parallel engine> forest_train (rand (4, 2), [1 2 1 2], "engine", "exact", "seed", 1)
%!error <'threads' needs the parallel engine> forest_train (rand (4, 2), [1 2 1 2], "engine", "exact", "threads", 1)
%!error id=forest_train:badOption forest_train (rand (4, 2), [1 2 1 2], "trees", [0 1])
