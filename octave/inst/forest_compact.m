## -*- texinfo -*-
## @deftypefn  {} {@var{small} =} forest_compact (@var{model})
## @deftypefnx {} {@var{small} =} forest_compact (@var{model}, "keep_results", @var{keep})
## Keep of a model from @code{forest_train} or @code{forest_merge} only
## what predicts, in the narrowest types that hold it: the model to save.
##
## @code{forest_predict} takes @var{small} as it takes @var{model} and gives
## exactly the same labels, probabilities, votes, per-tree classes,
## terminal nodes and proximities, with either engine.
##
## The trees are packed by @code{sylvaparallel ("pack", @dots{})}: each node
## keeps its split variable and one code, which at a split is the position
## of its split value in that variable's table of distinct split values
## (kept bit for bit) and at a leaf is its class; each code is a uint8,
## uint16 or uint32, the narrowest that serves its variable's table or the
## classes.  A split's daughters follow from the order in which training
## numbers nodes, so they are not stored.  @code{@var{small}.forest} holds
## @code{nodes} (the node count of each tree), @code{variable}, the code
## streams @code{code8}, @code{code16} and @code{code32}, @code{splits}
## (the tables, one after another) and @code{splitcount} (each table's
## size); @code{@var{small}.nrnodes} is the node count of the largest tree.
## @code{help sylvaparallel} gives the layout in full.
##
## The training results (@code{oob}, @code{confusion}, the importance
## fields, @code{local_importance}, @code{proximity}, @code{inbag} and
## @code{test}) are left out unless @code{"keep_results"} is true.
## A model that is already compact is returned as it is.
## @seealso{forest_train, forest_predict, sylvaparallel}
## @end deftypefn

function small = forest_compact (model, varargin)
  caller = "forest_compact";
  if (nargin < 1)
    print_usage ();
  endif
  opts = parse_options (caller, struct ("keep_results", false), varargin);
  keep = check_flag (caller, "keep_results", opts.keep_results);
  if (! isa (model, "sylva_forest") || strcmp (model.type, "part"))
    error ([caller ":badModel"],
           "%s: MODEL must be a model returned by forest_train or forest_merge", caller);
  endif
  small = struct (model);
  if (! is_packed_forest (small.forest))
    options = struct ("nclass", numel (small.classes), "cat", int32 (small.cat));
    small.forest = sylvaparallel ("pack", small.forest, options);
    small.nrnodes = double (max (small.forest.nodes));
  endif
  if (! keep)
    results = {"oob", "confusion", "importance", "importance_sd", "importance_names", ...
               "local_importance", "proximity", "inbag", "test"};
    small = rmfield (small, results(isfield (small, results)));
  endif
  small = sylva_forest (small);
endfunction

%!shared model, X, y, small
%! X = [randn(80, 2); randn(80, 2) + 2];
%! X(:, 3) = randi (3, 160, 1);
%! y = [repmat({"a"}, 80, 1); repmat({"b"}, 80, 1)];
%! model = forest_train (X, y, "ntree", 15, "seed", 5, "categorical", 3,
%!                       "importance", true, "proximity", true, "threads", 2);
%! small = forest_compact (model);

%!test
%! for engine = {"parallel", "exact"}
%!   [l1, p1, v1, e1] = forest_predict (model, X, "nodes", true, "predict_all", true,
%!                                      "proximity", true, "engine", engine{1});
%!   [l2, p2, v2, e2] = forest_predict (small, X, "nodes", true, "predict_all", true,
%!                                      "proximity", true, "engine", engine{1});
%!   assert (isequal ({l1, p1, v1, e1}, {l2, p2, v2, e2}));
%! endfor

%!test
%! ## Forests of the exact engine pack as well; its trees are padded to
%! ## 2n + 1 nodes, the packed ones to the largest tree.
%! exact = forest_train (X, [ones(80, 1); 2 * ones(80, 1)], "ntree", 5,
%!                       "engine", "exact", "categorical", 3);
%! packed = forest_compact (exact);
%! assert (packed.nrnodes, double (max (exact.forest.ndbigtree)));
%! [l1, p1] = forest_predict (exact, X, "engine", "exact");
%! [l2, p2] = forest_predict (packed, X, "engine", "exact");
%! assert (isequal ({l1, p1}, {l2, p2}));

%!test
%! assert (! any (isfield (small, {"oob", "importance", "proximity", "test"})));
%! assert (isequal (small.classes, model.classes) && small.ntree == model.ntree);
%! kept = forest_compact (model, "keep_results", true);
%! assert (isequal (kept.oob, model.oob) && isequal (kept.proximity, model.proximity));
%! assert (isequal (forest_compact (small), small));
%! assert (class (small.forest.variable), "uint8");
%! assert (whos ("small").bytes < whos ("model").bytes / 4);

%!test
%! file = [tempname() ".bin"];
%! unwind_protect
%!   save ("-binary", file, "small");
%!   saved = load (file).small;
%! unwind_protect_cleanup
%!   delete (file);
%! end_unwind_protect
%! assert (isequal (forest_predict (saved, X), forest_predict (model, X)));

%!test
%! ## forest_train's "compact" packs the forest in the training call and
%! ## keeps the training results, on both engines.
%! trained = forest_train (X, y, "ntree", 15, "seed", 5, "categorical", 3,
%!                         "importance", true, "proximity", true, "threads", 2,
%!                         "compact", true);
%! assert (isequal (trained, forest_compact (model, "keep_results", true)));
%! exact = forest_train (X, y, "ntree", 3, "engine", "exact",
%!                       "categorical", 3, "compact", true);
%! assert (isfield (exact.forest, "variable") && isfield (exact, "oob"));
%!error id=forest_train:badOption forest_train (X, y, "trees", [1 2], "compact", true)

%!error id=forest_compact:badModel forest_compact (struct ("forest", 1))
%!error id=forest_predict:badModel forest_predict (setfield (struct (small), "ntree", 16), [1 2 3])
