## -*- texinfo -*-
## @deftypefn  {} {@var{labels} =} forest_predict (@var{model}, @var{X})
## @deftypefnx {} {[@var{labels}, @var{prob}, @var{votes}, @var{extra}] =} forest_predict (@var{model}, @var{X}, @var{name}, @var{value}, @dots{})
## Classify the rows of @var{X} with a forest trained by @code{forest_train}
## (or combined by @code{forest_merge}, or kept by @code{forest_compact}).
##
## @var{X} has one row per case and the columns of the training data, with
## categorical columns holding the same level values as in training; a
## level the training data did not have is an error.  A NaN in @var{X} is an
## error (@code{forest_predict:missingValue}), as it is in training; with
## @code{"allow_nan", true} a NaN in a numeric column is sent to the right
## daughter of every split on that column instead.
## @var{labels} are the decided classes in the type of the training labels
## (a column; a char matrix with one row per case for char labels).
## @var{prob} is n x K: the fraction of the trees voting for each class, in
## the order of @code{@var{model}.classes} (the class probabilities of the
## forest); @var{votes} holds the numbers of trees, @code{@var{prob} *
## ntree}.
##
## Options, as name/value pairs:
##
## @table @code
## @item predict_all
## return every tree's class in @code{@var{extra}.individual} (n x ntree
## labels; a cellstr for text labels) (false).
## @item nodes
## return every tree's terminal node in @code{@var{extra}.nodes}
## (n x ntree) (false).
## @item proximity
## return the proximity of the cases in @code{@var{extra}.proximity}
## (n x n): the share of trees in which two cases share a terminal node
## (false).
## @item cutoff
## one positive cutoff per class to decide with instead of the model's.
## @item threads
## threads to classify on (every core: @code{nproc ()}); the results do
## not depend on it.
## @item engine
## @code{"parallel"} (default, the module @code{sylvaparallel}) or
## @code{"exact"} (the module @code{sylvavote}, one thread: @code{threads}
## is refused there); both give the same results.
## @item allow_nan
## classify cases with NaN in numeric columns, sending NaN right at every
## split (false: refuse them).
## @end table
##
## @var{model} is checked before use: its fields must agree with each other
## (the number of trees with the forest arrays, the node capacity with
## their rows, the variables with the categorical codes, the classes with
## the cutoffs and class weights); a model whose fields were edited apart is
## refused with @code{forest_predict:badModel}.
##
## A case goes to the class with the largest share of votes divided by its
## cutoff; a tie goes to the first of the tied classes in
## @code{@var{model}.classes}.  This is the rule of the whole package, so
## @code{@var{model}.oob.predicted} and @code{@var{model}.test.predicted}
## follow it too, the same model and cases always give the same labels,
## and a model saved with @code{save} and loaded back predicts identically.
## @seealso{forest_train, forest_merge, sylvaparallel, sylvavote}
## @end deftypefn

## Classifies new cases with a forest from forest_train: codes categorical
## columns with the stored levels and hands the forest arrays and the
## transposed cases to sylvaparallel (or, with "engine" "exact", to
## sylvavote); labels follow the package's one decision rule.
function [labels, prob, votes, extra] = forest_predict (model, X, varargin)
  if (nargin < 2)
    print_usage ();
  endif
  caller = "forest_predict";
  check_model (caller, model);
  X = check_data (caller, X, model.nvar);
  defaults = struct ("predict_all", false, "nodes", false, "proximity", false,
                     "cutoff", model.cutoff, "threads", nproc (),
                     "engine", "parallel", "allow_nan", false);
  opts = parse_options (caller, defaults, varargin);
  if (! check_flag (caller, "allow_nan", opts.allow_nan) && any (isnan (X(:))))
    [row, column] = find (isnan (X), 1);
    error ([caller ":missingValue"],
           "%s: X(%d, %d) is NaN; pass \"allow_nan\", true to send NaN right at every split",
           caller, row, column);
  endif
  keep_pred = check_flag (caller, "predict_all", opts.predict_all);
  want_nodes = check_flag (caller, "nodes", opts.nodes);
  want_prox = check_flag (caller, "proximity", opts.proximity);
  [engine, threads] = check_engine_options (caller, opts, {"threads"});
  nclass = numel (model.classes);
  cutoff = opts.cutoff;
  if (! isnumeric (cutoff) || ! isreal (cutoff) || numel (cutoff) != nclass
      || any (! (cutoff(:) > 0)) || any (! isfinite (cutoff(:))))
    error ([caller ":badOption"],
           "%s: 'cutoff' must hold %d positive numbers, one per class", caller, nclass);
  endif
  cutoff = double (cutoff(:));

  X = apply_categories (caller, X, model.catmaps);
  n = rows (X);
  f = model.forest;
  if (strcmp (engine, "exact"))
    nrnodes = model.nrnodes;
    if (is_packed_forest (f))
      f = sylvaparallel ("unpack", f, struct ("nclass", nclass, "cat", int32 (model.cat)));
      nrnodes = rows (f.nodestatus);
    endif
    ## The prediction step never reads the class weights; they only fill
    ## the module's slot for them.
    [~, tree_class, counts, prox, tree_node] = ...
        sylvavote (X', nrnodes, model.ntree, f.xbestsplit, model.classwt,
                   cutoff, f.treemap, f.nodestatus, f.nodeclass, f.bestvar,
                   f.ndbigtree, nclass, double (keep_pred), double (want_prox),
                   double (want_nodes), model.cat, model.maxcat);
  else
    po = struct ("nclass", nclass, "cat", int32 (model.cat), "cutoff", cutoff,
                 "threads", threads, "keepPred", keep_pred, "nodes", want_nodes,
                 "proximity", want_prox);
    [~, counts, tree_class, tree_node, prox] = sylvaparallel ("predict", f, X', po);
  endif
  votes = reshape (double (counts)', n, nclass);
  prob = votes / model.ntree;
  labels = decode_labels (decide_class (votes, cutoff), model.classes, model.label_kind);
  extra = struct ();
  if (keep_pred)
    extra.individual = decode_labels (reshape (tree_class, n, model.ntree),
                                      model.classes, model.label_kind);
  endif
  if (want_nodes)
    extra.nodes = double (reshape (tree_node, n, model.ntree));
  endif
  if (want_prox)
    extra.proximity = prox;
  endif
endfunction

## A model of forest_train or forest_merge (a plain struct saved by an
## earlier version of the package is accepted too); a part is refused.
function check_model (caller, model)
  needed = {"forest", "classes", "label_kind", "ntree", "nrnodes", "nvar", ...
            "cat", "maxcat", "catmaps", "cutoff", "classwt"};
  if (isa (model, "sylva_forest") && strcmp (model.type, "part"))
    error ([caller ":badModel"],
           "%s: MODEL holds trees %d-%d of a forest; combine the parts with forest_merge first",
           caller, model.trees(1), model.trees(2));
  endif
  if (! (isstruct (model) || isa (model, "sylva_forest")) || ! isscalar (model)
      || ! all (isfield (model, needed)))
    error ([caller ":badModel"],
           "%s: MODEL must be a model returned by forest_train", caller);
  endif
  check_fields_agree (caller, model);
endfunction

## The model's fields describe one forest: a field edited on its own (ntree
## set to 31 on a 30-tree forest would scale every probability by 30/31) is
## refused before anything is read with it.
function check_fields_agree (caller, model)
  f = model.forest;
  arrays = {"xbestsplit", "treemap", "nodestatus", "nodeclass", "bestvar", "ndbigtree"};
  if (is_packed_forest (f))
    arrays = {"nodes"};
    tree_sizes = f.nodes;
  elseif (isstruct (f) && isscalar (f) && all (isfield (f, arrays)))
    tree_sizes = f.ndbigtree;
  else
    disagree (caller, "forest must hold the arrays %s", strjoin (arrays, ", "));
  endif
  ntree = model.ntree;
  nrnodes = model.nrnodes;
  if (! is_count (ntree) || numel (tree_sizes) != ntree)
    disagree (caller, "ntree is %s, but the forest holds %d trees",
              num2str (ntree), numel (tree_sizes));
  endif
  if (! is_count (nrnodes))
    disagree (caller, "nrnodes is %s, not a number of nodes", num2str (nrnodes));
  endif
  if (! is_packed_forest (f))
    check_node_arrays (caller, f, ntree, nrnodes);
  endif
  check_variables_and_classes (caller, model);
endfunction

function check_node_arrays (caller, f, ntree, nrnodes)
  for name = {"xbestsplit", "nodestatus", "nodeclass", "bestvar"}
    if (! isequal (size (f.(name{1})), [nrnodes, ntree]))
      disagree (caller, "forest.%s is %s, not nrnodes x ntree (%d x %d)", name{1},
                mat2str (size (f.(name{1}))), nrnodes, ntree);
    endif
  endfor
  if (! isequal (size (f.treemap), [nrnodes, 2 * ntree]))
    disagree (caller, "forest.treemap is %s, not nrnodes x 2 ntree (%d x %d)",
              mat2str (size (f.treemap)), nrnodes, 2 * ntree);
  endif
endfunction

function check_variables_and_classes (caller, model)
  nvar = model.nvar;
  if (! is_count (nvar) || numel (model.cat) != nvar || numel (model.catmaps) != nvar)
    disagree (caller, "nvar is %s, but cat has %d entries and catmaps %d",
              num2str (nvar), numel (model.cat), numel (model.catmaps));
  endif
  if (! isequal (model.maxcat, double (max (model.cat))))
    disagree (caller, "maxcat is %s, but the largest entry of cat is %d",
              num2str (model.maxcat), max (model.cat));
  endif
  nclass = numel (model.classes);
  if (numel (model.cutoff) != nclass || numel (model.classwt) != nclass)
    disagree (caller, "there are %d classes, but %d cutoffs and %d class weights",
              nclass, numel (model.cutoff), numel (model.classwt));
  endif
endfunction

function yes = is_count (value)
  yes = (isnumeric (value) && isreal (value) && isscalar (value) && value >= 1
         && value == fix (value));
endfunction

function disagree (caller, varargin)
  error ([caller ":badModel"], "%s: MODEL's fields disagree: %s", caller,
         sprintf (varargin{:}));
endfunction

## A real matrix of p columns as double; NaN is looked at by the caller, Inf
## compares as usual.  Categorical columns are checked against their levels
## later.
function x = check_data (caller, x, p)
  if (! (isnumeric (x) || islogical (x)) || ! isreal (x) || ndims (x) != 2
      || (columns (x) != p && ! isempty (x)))
    error ([caller ":badData"],
           "%s: X must be a real numeric matrix with %d columns, one row per case",
           caller, p);
  endif
  x = reshape (double (x), rows (x), p);
endfunction

%!function [X, y] = three_classes ()
%!  randn ("state", 5);
%!  X = [randn(20, 2); randn(20, 2) + [5 0]; randn(20, 2) + [0 5]];
%!  y = repmat ({"a", "b", "c"}, 20, 1)(:);
%!endfunction

%!test
%! ## Labels, votes and probabilities of clear cases.
%! [X, y] = three_classes ();
%! model = forest_train (X, y, "ntree", 30);
%! [labels, prob, votes] = forest_predict (model, [0 0; 5 0; 0 5]);
%! assert (labels, {"a"; "b"; "c"});
%! assert (size (votes), [3 3]);
%! assert (sum (votes, 2), 30 * ones (3, 1));
%! assert (prob, votes / 30);
%! [~, best] = max (votes, [], 2);
%! assert (best, [1; 2; 3]);

%!test
%! ## Each label type comes back in its own type.
%! [X, y] = three_classes ();
%! [~, codes] = ismember (y, {"a", "b", "c"});
%! cases = {uint16(codes * 7), "uint16";
%!          codes == 2, "logical";
%!          char(y), "char";
%!          codes / 2, "double"};
%! for k = 1:rows (cases)
%!   model = forest_train (X, cases{k, 1}, "ntree", 20);
%!   labels = forest_predict (model, X(1:3:end, :));
%!   assert (class (labels), cases{k, 2});
%!   assert (rows (labels), 20);
%!   assert (mean (all (labels == cases{k, 1}(1:3:end, :), 2)) > 0.9);
%! endfor

%!test
%! ## Per-tree classes, terminal nodes and proximities on request.
%! [X, y] = three_classes ();
%! model = forest_train (X, y, "ntree", 12);
%! [labels, ~, votes, extra] = forest_predict (model, X(1:5, :), "predict_all", true, ...
%!                                            "nodes", true, "proximity", true);
%! assert (size (extra.individual), [5 12]);
%! assert (iscellstr (extra.individual));
%! assert (sum (strcmp (extra.individual, "a"), 2), votes(:, 1));
%! assert (size (extra.nodes), [5 12]);
%! assert (all (extra.nodes(:) >= 1));
%! assert (size (extra.proximity), [5 5]);
%! assert (diag (extra.proximity), ones (5, 1));
%! [~, ~, ~, none] = forest_predict (model, X(1:5, :));
%! assert (isempty (fieldnames (none)));

%!test
%! ## Ties go to the first tied class, the same in every call: two trees
%! ## that disagree on overlapping classes leave many cases at one vote each.
%! randn ("state", 9);
%! X = randn (40, 2);
%! y = repmat ([1; 2], 20, 1);
%! points = randn (200, 2);
%! tied = false;
%! for seed = 1:20
%!   model = forest_train (X, y, "ntree", 2, "seed", seed);
%!   [labels, ~, votes] = forest_predict (model, points);
%!   tied = votes(:, 1) == 1;
%!   if (any (tied))
%!     break;
%!   endif
%! endfor
%! assert (any (tied));
%! assert (all (labels(tied) == 1));
%! for again = 1:5
%!   assert (forest_predict (model, points), labels);
%! endfor
%! assert (forest_predict (model, points, "engine", "exact"), labels);

%!test
%! ## A saved and loaded model predicts identically.
%! [X, y] = three_classes ();
%! model = forest_train (X, y, "ntree", 25, "categorical", []);
%! file = [tempname() ".mat"];
%! unwind_protect
%!   for format = {"-text", "-binary", "-v7"}
%!     save (format{1}, file, "model");
%!     loaded = load (file);
%!     assert (isequal (loaded.model, model));
%!     [l1, v1] = forest_predict (model, X);
%!     [l2, v2] = forest_predict (loaded.model, X);
%!     assert (isequal (l1, l2) && isequal (v1, v2));
%!   endfor
%! unwind_protect_cleanup
%!   unlink (file);
%! end_unwind_protect
%! ## A model kept as a plain struct (as earlier versions saved it) too.
%! assert (forest_predict (struct (model), X), forest_predict (model, X));

%!test
%! ## Categorical levels are mapped with the stored levels.
%! level = repmat ([3; 7; 9], 10, 1);
%! model = forest_train ([level, zeros(30, 1)], level == 7, "ntree", 10, ...
%!                       "categorical", 1, "mtry", 2);
%! assert (forest_predict (model, [7 0; 9 0; 3 0]), [true; false; false]);
%! fail ("forest_predict (model, [8 0])", "the level 8");

%!test
%! ## No cases give empty results; the cutoff can be changed.
%! [X, y] = three_classes ();
%! model = forest_train (X, y, "ntree", 10);
%! [labels, prob, votes] = forest_predict (model, zeros (0, 2));
%! assert (size (labels), [0 1]);
%! assert (size (votes), [0 3]);
%! assert (size (prob), [0 3]);
%! ## Along the line from class "a" to class "b" the votes are mixed near
%! ## the border; a cutoff that favours "a" hands it every case with a vote
%! ## for "a", also where "a" holds a minority of the votes.
%! model = forest_train (X, y, "ntree", 50);
%! line = [(0:0.1:5)', zeros(51, 1)];
%! [labels, ~, votes] = forest_predict (model, line, "cutoff", [0.001 0.5 0.5]);
%! assert (any (votes(:, 1) > 0 & votes(:, 1) < max (votes(:, 2:3), [], 2)));
%! assert (all (strcmp (labels(votes(:, 1) > 0), "a")));
%! assert (all (! strcmp (labels(votes(:, 1) == 0), "a")));

%!test
%! ## Every output is the same for any number of threads and on both
%! ## engines, for a forest of either engine.
%! [X, y] = three_classes ();
%! options = {"predict_all", true, "nodes", true, "proximity", true};
%! for engine = {"parallel", "exact"}
%!   model = forest_train (X, y, "ntree", 15, "engine", engine{1});
%!   reference = cell (1, 4);
%!   [reference{:}] = forest_predict (model, X, options{:}, "threads", 1);
%!   for other = {{"threads", 3}, {"engine", "exact"}}
%!     result = cell (1, 4);
%!     [result{:}] = forest_predict (model, X, options{:}, other{1}{:});
%!     assert (isequal (result, reference));
%!   endfor
%! endfor

%!test
%! ## NaN is refused unless allowed; allowed, it goes right at every split,
%! ## as the exact engine sends it.
%! [X, y] = three_classes ();
%! model = forest_train (X, y, "ntree", 20, "seed", 3);
%! cases = [0 0; NaN 5; 5 NaN];
%! fail ("forest_predict (model, cases)", "X\\(2, 1\\) is NaN");
%! try
%!   forest_predict (model, cases);
%! catch err
%!   assert (err.identifier, "forest_predict:missingValue");
%! end_try_catch
%! [labels, prob] = forest_predict (model, cases, "allow_nan", true);
%! [exact_labels, exact_prob] = forest_predict (model, cases, "allow_nan", true,
%!                                              "engine", "exact");
%! assert (isequal (labels, exact_labels) && isequal (prob, exact_prob));
%! assert (labels(1), {"a"});
%! ## NaN (not a level) in a categorical column stays an unseen level.
%! level = repmat ([3; 7; 9], 10, 1);
%! cat_model = forest_train ([level, zeros(30, 1)], level == 7, "ntree", 5, "categorical", 1);
%! fail ("forest_predict (cat_model, [NaN 0], 'allow_nan', true)", "the level NaN");

%!test
%! ## A model whose fields were edited apart is refused, naming the fields.
%! [X, y] = three_classes ();
%! model = struct (forest_train (X, y, "ntree", 30));
%! edits = {"ntree", 31, "ntree is 31, but the forest holds 30 trees";
%!          "ntree", 0, "ntree is 0";
%!          "nrnodes", model.nrnodes + 1, "forest.xbestsplit is";
%!          "nvar", 3, "nvar is 3, but cat has 2 entries";
%!          "maxcat", 4, "maxcat is 4";
%!          "cutoff", [0.5 0.5], "3 classes, but 2 cutoffs";
%!          "classwt", ones(1, 4), "4 class weights";
%!          "forest", rmfield(model.forest, "treemap"), "forest must hold the arrays"};
%! for k = 1:rows (edits)
%!   edited = setfield (model, edits{k, 1}, edits{k, 2});
%!   try
%!     forest_predict (edited, X);
%!     error ("edit %d was not refused", k);
%!   catch err
%!     assert (err.identifier, "forest_predict:badModel");
%!     assert (! isempty (strfind (err.message, edits{k, 3})), err.message);
%!   end_try_catch
%! endfor
%! edited = model;
%! edited.forest.ndbigtree(end) = [];
%! fail ("forest_predict (edited, X)", "ntree is 30, but the forest holds 29 trees");

%!error <model returned by forest_train> forest_predict (struct ("a", 1), 1)
%!error <combine the parts with forest_merge> forest_predict (forest_train ([1 2; 3 4; 5 6; 7 8], [1 1 2 2], "ntree", 4, "trees", [1 2]), [1 2])
%!error <'threads' must hold whole numbers> forest_predict (forest_train ([1 2; 3 4; 5 6; 7 8], [1 1 2 2], "ntree", 2), [1 2], "threads", 0)
%!error <'engine' must be> forest_predict (forest_train ([1 2; 3 4; 5 6; 7 8], [1 1 2 2], "ntree", 2), [1 2], "engine", 1)
%!error <'threads' needs the parallel engine>
%! model = forest_train ([1 2; 3 4; 5 6; 7 8], [1 1 2 2], "ntree", 2);
%! forest_predict (model, [1 2], "engine", "exact", "threads", 1);
%!error <2 columns> forest_predict (forest_train ([1 2; 3 4; 5 6; 7 8], [1 1 2 2], "ntree", 2), [1 2 3])
%!error <unknown option> forest_predict (forest_train ([1 2; 3 4; 5 6; 7 8], [1 1 2 2], "ntree", 2), [1 2], "votes", 1)
%!error <positive numbers> forest_predict (forest_train ([1 2; 3 4; 5 6; 7 8], [1 1 2 2], "ntree", 2), [1 2], "cutoff", [1 -1])
