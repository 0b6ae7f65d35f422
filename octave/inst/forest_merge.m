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
  threads = nproc ();
  if (numel (args) >= 2 && ischar (args{end-1}))
    if (! strcmpi (args{end-1}, "threads"))
      error ([caller ":unknownOption"], "%s: unknown option '%s'", caller, args{end-1});
    endif
    threads = check_count (caller, "threads", args{end}, 1);
    if (! isscalar (threads))
      error ([caller ":badOption"], "%s: 'threads' must be a scalar", caller);
    endif
    args(end-1:end) = [];
  endif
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
