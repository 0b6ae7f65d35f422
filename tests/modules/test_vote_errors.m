## sylvavote refuses wrong arguments and broken forests before predicting:
## each case raises its identifier, assigns nothing, and Octave keeps
## running.
1;

function call_with_results (count, args)
  results = cell (1, count);
  [results{:}] = sylvavote (args{:});
endfunction

[X, y, cat, K] = load_dataset ("weka_iris");
[p, n] = size (X);
fit = cell (1, 22);
train = fit_arguments (X, y, K, cat);
train{4} = 4;
[fit{:}] = sylvafit (train{:});
base = vote_arguments (X, fit, K, cat);
nrnodes = fit{1};
treemap = fit{6};
nodestatus = fit{7};
nodeclass = fit{8};
## The first internal node and the first leaf of tree 1.
internal = find (nodestatus(:, 1) == 1, 1);
leaf = find (nodestatus(:, 1) == -1, 1);

cases = {
  "X of class single",          "sylvavote:wrongClass",  {1, single(X)}
  "complex X",                  "sylvavote:wrongClass",  {1, complex(X)}
  "X with a row more than cat", "sylvavote:wrongSize",   {1, [X; X(1, :)]}
  "empty nrnodes",              "sylvavote:wrongSize",   {2, []}
  "nrnodes 0",                  "sylvavote:badValue",    {2, 0}
  "NaN ntree",                  "sylvavote:badValue",    {3, NaN}
  "negative ntree",             "sylvavote:badValue",    {3, -1}
  "ntree one more than the forest", "sylvavote:wrongSize", {3, 5}
  "xbestsplit of class int32",  "sylvavote:wrongClass",  {4, int32(fit{3})}
  "pid of class int32",         "sylvavote:wrongClass",  {5, int32(1)}
  "cutoff one short",           "sylvavote:wrongSize",   {6, [0.5; 0.5]}
  "cutoff 0",                   "sylvavote:badValue",    {6, [1; 0; 1]}
  "NaN cutoff",                 "sylvavote:badValue",    {6, [1; NaN; 1]}
  "treemap of class double",    "sylvavote:wrongClass",  {7, double(treemap)}
  "nodestatus one short",       "sylvavote:wrongSize",   {8, nodestatus(1:end-1)}
  "nodeclass of class double",  "sylvavote:wrongClass",  {9, double(nodeclass)}
  "bestvar sparse",             "sylvavote:wrongClass",  {10, sparse(double(fit{9}))}
  "ndbigtree one short",        "sylvavote:wrongSize",   {11, fit{10}(1:end-1)}
  "nclass below the leaf classes", "sylvavote:badForest", {12, 2, 6, [0.5; 0.5]}
  "switch as a cell",           "sylvavote:wrongClass",  {13, {1}}
  "infinite switch",            "sylvavote:badValue",    {14, Inf}
  "cat of class double",        "sylvavote:wrongClass",  {16, double(cat)}
  "maxcat 33",                  "sylvavote:badCategory", {17, 33}
  "a daughter pointing back",   "sylvavote:badForest",   {7, element(2 * internal - 1, 1, int32(internal))}
  "a daughter beyond the tree", "sylvavote:badForest",   {7, element(2 * internal, 1, int32(nrnodes + 1))}
  "an even node count",         "sylvavote:badForest",   {11, element(1, 1, int32(2))}
  "node count 0",               "sylvavote:badForest",   {11, element(1, 1, int32(0))}
  "node count above nrnodes",   "sylvavote:badForest",   {11, element(1, 1, int32(nrnodes + 2))}
  "an open node",               "sylvavote:badForest",   {8, element(internal, 1, int32(2))}
  "split variable 0",           "sylvavote:badForest",   {10, element(internal, 1, int32(0))}
  "split variable above p",     "sylvavote:badForest",   {10, element(internal, 1, int32(p + 1))}
  "leaf class above nclass",    "sylvavote:badForest",   {9, element(leaf, 1, int32(K + 1))}
  "a forest kept in one slot",  "sylvavote:forestNotKept", {8, [nodestatus(:, 1), zeros(nrnodes, 3, "int32")]}
};

expect_refusals (@sylvavote, base, cases);

## Argument and result counts.
expect_error ("16 arguments", "sylvavote:argumentCount", @() sylvavote (base{1:16}));
expect_error ("6 results", "sylvavote:resultCount", @() call_with_results (6, base));

## A forest grown without keep_forest is refused with a message saying so.
train{10}(7) = 0;
unkept = cell (1, 22);
[unkept{:}] = sylvafit (train{:});
try
  sylvavote (vote_arguments (X, unkept, K, cat){:});
  error ("a forest trained without keep_forest was accepted");
catch err
  assert (err.identifier, "sylvavote:forestNotKept");
  assert (! isempty (strfind (err.message, "without keep_forest")));
end_try_catch

## Categorical forests: category sets and category codes.
[Xv, yv, catv, Kv] = load_dataset ("mlbench_HouseVotes84");
votes = fit_arguments (Xv, yv, Kv, catv);
votes{4} = 3;
vfit = cell (1, 22);
[vfit{:}] = sylvafit (votes{:});
vbase = vote_arguments (Xv, vfit, Kv, catv);
vinternal = find (vfit{7}(:, 1) == 1, 1);
expect_error ("category code 3 of a 2-category variable", "sylvavote:badCategory", ...
              @() sylvavote (with_args (vbase, 1, element(1, 1, 3)){:}));
expect_error ("category code NaN", "sylvavote:badCategory", ...
              @() sylvavote (with_args (vbase, 1, element(2, 5, NaN)){:}));
expect_error ("a category set with category 3", "sylvavote:badForest", ...
              @() sylvavote (with_args (vbase, 4, element(vinternal, 1, 4)){:}));
expect_error ("a category set that is no number", "sylvavote:badForest", ...
              @() sylvavote (with_args (vbase, 4, element(vinternal, 1, Inf)){:}));
## Numeric variables may hold NaN (goes right) and Inf.
Xn = X;
Xn(:, 1) = NaN;
Xn(2, 2) = -Inf;
jet = sylvavote (with_args (base, 1, Xn){:});
assert (all (jet >= 1 & jet <= K));

## Octave is still running and predicts.
jet = sylvavote (base{:});
assert (mean (jet == y) > 0.9);
