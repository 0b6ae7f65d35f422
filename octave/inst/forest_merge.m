## -*- texinfo -*-
## @deftypefn  {} {@var{model} =} forest_merge (@var{X}, @var{Y}, @var{part1}, @var{part2}, @dots{})
## @deftypefnx {} {@var{model} =} forest_merge (@var{X}, @var{Y}, @var{parts})
## @deftypefnx {} {@var{model} =} forest_merge (@dots{}, "threads", @var{threads})
## Combine forest parts trained separately into the model of one call.
##
## Each part comes from @code{forest_train (@var{X}, @var{Y}, "trees",
## [@var{first} @var{last}], "seed", @var{seed}, @dots{})}, possibly in
## another Octave process or on another machine; the parts, in any order
## (as arguments or in one cell array @var{parts}), must together hold
## every tree of the forest exactly once.  @var{model} is then exactly
## (@code{isequal}) the model that @code{forest_train} returns for the whole
## forest with the same data, options and seed: trees, out-of-bag votes,
## error curves, importance and its standard errors, proximities, in-bag
## matrix and test-set results.
##
## The parts keep their trees and what sums over trees, but not the vote
## of every case in every tree: @var{X} and @var{Y} must be the training
## data again, from which the votes and error curves are taken anew.  The
## parts also keep the options they were trained with, so no option is
## given again except @code{threads} (all cores by default), which only
## sets the speed.
##
## Parts that do not belong together are refused with the error
## @code{forest_merge:partsMismatch} naming what differs: another seed,
## another number of trees, another option, other training data,
## overlapping trees or trees that no part holds.
## @seealso{forest_train, forest_predict}
## @end deftypefn

## Checks that the parts are trees of one forest trained on X and Y, then
## has sylvaparallel rebuild the votes and sum the parts in tree order.
function model = forest_merge (X, Y, varargin)
  caller = "forest_merge";
  if (nargin < 3)
    print_usage ();
  endif
  [parts, threads] = split_arguments (caller, varargin);
  first = struct (parts{1});
  check_parts_agree (caller, parts);
  trees = check_coverage (caller, parts, first.ntree);

  opts = first.options;
  opts.trace = 0;
  opts.verbose = false;
  prob = forest_problem (caller, X, Y, opts);
  if (prob.n != first.ncase || prob.p != first.nvar)
    error ([caller ":partsMismatch"],
           "%s: X has %d cases x %d variables; the parts were trained on %d x %d",
           caller, prob.n, prob.p, first.ncase, first.nvar);
  endif
  if (! strcmp (data_fingerprint (prob), first.data))
    error ([caller ":partsMismatch"],
           "%s: X and Y are not the data the parts were trained on", caller);
  endif

  o = parallel_options (prob, first.seed, [1 first.ntree], threads);
  module_parts = cellfun (@(part) part.part, parts(trees), "UniformOutput", false);
  r = sylvaparallel ("merge", prob.x, prob.codes(1:prob.n), o, module_parts);
  model = forest_model (prob, r, "parallel", first.seed);
endfunction

## The parts, from separate arguments or cell arrays, and the threads.
function [parts, threads] = split_arguments (caller, args)
  option_pair = {};
  if (numel (args) >= 2 && ischar (args{end-1}))
    option_pair = args(end-1:end);
    args(end-1:end) = [];
  endif
  opts = parse_options (caller, struct ("threads", nproc ()), option_pair);
  [~, threads] = check_engine_options (caller, opts, {});
  parts = {};
  for k = 1:numel (args)
    if (iscell (args{k}))
      parts = [parts, args{k}(:)'];
    else
      parts{end+1} = args{k};
    endif
  endfor
  if (isempty (parts))
    error ([caller ":badPart"], "%s: no parts to merge", caller);
  endif
  for k = 1:numel (parts)
    if (! isa (parts{k}, "sylva_forest") || ! strcmp (parts{k}.type, "part"))
      error ([caller ":badPart"],
             "%s: part %d is not a part from forest_train (..., \"trees\", [first last])",
             caller, k);
    endif
  endfor
endfunction

## Every part has the seed, number of trees, options and data of the first.
function check_parts_agree (caller, parts)
  first = struct (parts{1});
  names = fieldnames (first.options);
  for k = 2:numel (parts)
    part = struct (parts{k});
    if (part.seed != first.seed)
      mismatch (caller, k, sprintf ("seed %d, part 1 seed %d", part.seed, first.seed));
    endif
    if (part.ntree != first.ntree)
      mismatch (caller, k, sprintf ("a forest of %d trees, part 1 one of %d",
                                    part.ntree, first.ntree));
    endif
    for j = 1:numel (names)
      if (! isequaln (part.options.(names{j}), first.options.(names{j})))
        mismatch (caller, k, sprintf ("another value of the option '%s' than part 1",
                                      names{j}));
      endif
    endfor
    if (! strcmp (part.data, first.data))
      mismatch (caller, k, "been trained on other data than part 1");
    endif
  endfor
endfunction

function mismatch (caller, k, what)
  error ([caller ":partsMismatch"], "%s: part %d has %s", caller, k, what);
endfunction

## The parts in tree order, refusing overlaps and gaps.
function order = check_coverage (caller, parts, ntree)
  ranges = cell2mat (cellfun (@(part) part.trees(:)', parts(:), "UniformOutput", false));
  [~, order] = sort (ranges(:, 1));
  next = 1;
  for k = order'
    if (ranges(k, 1) < next)
      error ([caller ":partsMismatch"],
             "%s: part %d (trees %d-%d) overlaps trees another part holds",
             caller, k, ranges(k, 1), ranges(k, 2));
    elseif (ranges(k, 1) > next)
      error ([caller ":partsMismatch"], "%s: no part holds trees %d-%d",
             caller, next, ranges(k, 1) - 1);
    endif
    next = ranges(k, 2) + 1;
  endfor
  if (next <= ntree)
    error ([caller ":partsMismatch"], "%s: no part holds trees %d-%d", caller, next, ntree);
  endif
endfunction

%!function [X, y] = two_blobs ()
%!  randn ("state", 8);
%!  X = [randn(20, 3); randn(20, 3) + 2];
%!  y = repmat ({"in"; "out"}, 20, 1)([ones(20, 1); 2 * ones(20, 1)]);
%!endfunction

%!test
%! ## Parts in any order and grouping give exactly the model of one call,
%! ## with every result that sums over trees or needs the votes again.
%! [X, y] = two_blobs ();
%! strata = repmat ([1; 2], 20, 1);
%! cases = {{"importance", true, "localImp", true, "keep_inbag", true};
%!          {"proximity", true, "oobprox", true, "xtest", X(1:2:end, :), "ytest", y(1:2:end)};
%!          {"categorical", 3, "strata", strata, "sampsize", [5 6], "replace", false};
%!          {"classwt", [1 2], "cutoff", [0.4 0.6], "xtest", X(1:3, :)}};
%! for k = 1:numel (cases)
%!   args = [{"ntree", 12, "seed", 21, "threads", 2}, cases{k}];
%!   Xk = X;
%!   if (k == 3)
%!     Xk(:, 3) = round (abs (X(:, 3)));
%!   endif
%!   whole = forest_train (Xk, y, args{:});
%!   part = @(trees) forest_train (Xk, y, args{:}, "trees", trees);
%!   a = part ([1 4]);
%!   b = part ([5 5]);
%!   c = part ([6 12]);
%!   assert (isequaln (forest_merge (Xk, y, c, a, b), whole), "options %d", k);
%!   assert (isequaln (forest_merge (Xk, y, {b, c}, a, "threads", 1), whole));
%! endfor
%! ## Unsupervised: the synthetic cases are redrawn from the seed.
%! whole = forest_train (X, [], "ntree", 10, "seed", 4);
%! parts = {forest_train(X, [], "ntree", 10, "seed", 4, "trees", [1 3]), ...
%!          forest_train(X, [], "ntree", 10, "seed", 4, "trees", [4 10])};
%! assert (isequaln (forest_merge (X, [], parts), whole));

%!test
%! ## Parts that do not belong together are refused, naming what differs.
%! [X, y] = two_blobs ();
%! part = @(trees, varargin) forest_train (X, y, "ntree", 10, "seed", 1, "trees", trees, varargin{:});
%! a = part ([1 5]);
%! b = part ([6 10]);
%! cases = {
%!   {a},                              "no part holds trees 6-10";
%!   {a, b, part([5 6])},              "part 3 \\(trees 5-6\\) overlaps";
%!   {a, part([6 10], "seed", 2)},     "part 2 has seed 2, part 1 seed 1";
%!   {a, part([6 10], "mtry", 3)},     "part 2 has another value of the option 'mtry'";
%!   {a, part([6 10], "ntree", 11)},   "part 2 has a forest of 11 trees, part 1 one of 10";
%!   {a, forest_train(X + 1, y, "ntree", 10, "seed", 1, "trees", [6 10])}, "other data than part 1";
%! };
%! for k = 1:rows (cases)
%!   try
%!     forest_merge (X, y, cases{k, 1}{:});
%!     error ("case %d was not refused", k);
%!   catch err
%!     assert (err.identifier, "forest_merge:partsMismatch");
%!     assert (! isempty (regexp (err.message, cases{k, 2}, "once")), err.message);
%!   end_try_catch
%! endfor
%! fail ("forest_merge (X + 1, y, a, b)", "not the data the parts were trained on");
%! fail ("forest_merge (X(2:end, :), y(2:end), a, b)", "X has 39 cases x 3 variables; the parts were trained on 40 x 3");
%! fail ("forest_merge (X, y, a, forest_train (X, y, 'ntree', 5))", "part 2 is not a part");
%! fail ("forest_merge (X, y, a, b, 'threads', 0)", "'threads' must hold whole numbers");
%! fail ("forest_merge (X, y, a, b, 'colour', 1)", "unknown option 'colour'");

%!error forest_merge (1, 2)
