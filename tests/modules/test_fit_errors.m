## sylvafit refuses wrong arguments before anything runs: each case raises
## its identifier, assigns nothing, and Octave keeps running.
1;

function assign_all (results, args)
  [results{:}] = sylvafit (args{:});
endfunction

[X, y, cat, K] = load_dataset ("weka_iris");
[p, n] = size (X);
base = fit_arguments (X, y, K, cat);
## Variable 1 made categorical with 8 categories (its values truncate to 4..7).
cat8 = {6, int32([8; 1; 1; 1]), 7, int32(8)};
test = {19, 1, 20, X(:, 1:10), 21, y(1:10), 22, 10};
strat = {10, element(1, module_options("stratify"), int32(1)), 9, int32([ones(75, 1); 2 * ones(75, 1)]), 8, int32([10; 10])};

cases = {
  "x of class int32",            "sylvafit:wrongClass",  {1, int32(X)}
  "complex x",                   "sylvafit:wrongClass",  {1, complex(X)}
  "sparse x",                    "sylvafit:wrongClass",  {1, sparse(X)}
  "x with a row too many",       "sylvafit:wrongSize",   {1, [X; X(1, :)]}
  "labels of class double",      "sylvafit:wrongClass",  {2, double(y)}
  "a label 0",                   "sylvafit:badLabel",    {2, element(1, 1, int32(0))}
  "a label above nclass",        "sylvafit:badLabel",    {2, element(5, 1, int32(4))}
  "one label too few",           "sylvafit:wrongSize",   {2, y(1:end-1)}
  "empty nclass",                "sylvafit:wrongSize",   {3, []}
  "nclass NaN",                  "sylvafit:badValue",    {3, NaN}
  "nclass as text",              "sylvafit:wrongClass",  {3, "3"}
  "nclass 0",                    "sylvafit:badValue",    {3, 0}
  "negative ntree",              "sylvafit:badValue",    {4, -1}
  "ntree beyond int32",          "sylvafit:badValue",    {4, 2^31}
  "mtry 0",                      "sylvafit:badValue",    {5, 0}
  "mtry above p",                "sylvafit:badValue",    {5, p + 1}
  "cat of class double",         "sylvafit:wrongClass",  {6, double(cat)}
  "cat one short",               "sylvafit:wrongSize",   {6, cat(1:end-1)}
  "33 categories",               "sylvafit:badCategory", {6, int32([33; 1; 1; 1]), 7, int32(33)}
  "category count 0",            "sylvafit:badCategory", {6, int32([0; 1; 1; 1])}
  "maxcat below max(cat)",       "sylvafit:badCategory", {6, int32([8; 1; 1; 1]), 7, int32(7)}
  "empty maxcat",                "sylvafit:wrongSize",   {7, int32([])}
  "category code truncating to 0", "sylvafit:badCategory", [cat8, {1, element(1, 3, 0.99)}]
  "category code above cat",     "sylvafit:badCategory", [cat8, {1, element(1, 3, 9)}]
  "NaN category code",           "sylvafit:badCategory", [cat8, {1, element(1, 3, NaN)}]
  "NaN training value",          "sylvafit:badValue",    {1, element(2, 7, NaN)}
  "infinite training value",     "sylvafit:badValue",    {1, element(4, 150, Inf)}
  "sampsize of class double",    "sylvafit:wrongClass",  {8, n}
  "negative sampsize",           "sylvafit:badSample",   {8, int32(-1)}
  "too many draws without replacement", "sylvafit:badSample", {10, element(1, module_options("replace"), int32(0)), 8, int32(n + 1)}
  "strata label 0",              "sylvafit:badLabel",    [strat, {9, element(1, 1, int32(0))}]
  "strata beyond the sample sizes", "sylvafit:badLabel", [strat, {8, int32(10)}]
  "draws from an empty stratum", "sylvafit:badSample",   [strat, {8, int32([10; 10; 1])}]
  "stratum draws beyond its cases", "sylvafit:badSample", [strat, {10, element(1, module_options("replace"), int32(0)), 8, int32([10; 76])}]
  "addclass with stratify",      "sylvafit:badOptions",  {10, module_options("addclass", 1, "keep_forest", 1, "replace", 1, "stratify", 1), 1, [X X], 2, [y; y], 8, int32(2*n), 18, 2 * n}
  "Options with 9 elements",     "sylvafit:wrongSize",   {10, base{10}(1:end-1)}
  "Options of class double",     "sylvafit:wrongClass",  {10, double(base{10})}
  "classwt one short",           "sylvafit:wrongSize",   {12, [1; 1]}
  "NaN user class weight",       "sylvafit:badValue",    {11, int32(1), 12, [1; NaN; 1]}
  "negative user class weight",  "sylvafit:badValue",    {11, int32(1), 12, [1; -1; 1]}
  "all-zero user class weights", "sylvafit:badValue",    {11, int32(1), 12, [0; 0; 0]}
  "cutoff 0",                    "sylvafit:badValue",    {13, [0.5; 0; 0.5]}
  "infinite cutoff",             "sylvafit:badValue",    {13, [Inf; 1; 1]}
  "cutoff of class int32",       "sylvafit:wrongClass",  {13, int32([1; 1; 1])}
  "nodesize 0",                  "sylvafit:badValue",    {14, int32(0)}
  "nsum below nodesize",         "sylvafit:badValue",    {14, int32(5), 15, int32(4)}
  "node capacity beyond int32",  "sylvafit:tooLarge",    {15, int32(intmax ("int32"))}
  "forest beyond any memory",    "sylvafit:tooLarge",    {15, int32(2^29), 4, 2^31 - 2}
  "forest arrays of 14 TiB together", "sylvafit:tooLarge", {15, int32(2^26), 4, 4096}
  "n_size 0",                    "sylvafit:badValue",    {16, 0}
  "nsample not n_size",          "sylvafit:badValue",    {18, n - 1}
  "nsample n_size with addclass", "sylvafit:badValue",   {10, element(1, module_options("addclass"), int32(1)), 1, [X X], 2, [y; y]}
  "test data with a row short",  "sylvafit:wrongSize",   [test, {20, X(2:end, 1:10)}]
  "test labels above nclass",    "sylvafit:badLabel",    [test, {21, element(3, 1, int32(4))}]
  "test labels of class double", "sylvafit:wrongClass",  [test, {21, double(y(1:10))}]
  "negative nts",                "sylvafit:badValue",    [test, {22, -1}]
  "NaN test category code",      "sylvafit:badCategory", [test, cat8, {20, element(1, 2, NaN)}]
  "verbose flag as a cell",      "sylvafit:wrongClass",  {23, {1}}
};

expect_refusals (@sylvafit, base, cases);

## Missing values are allowed where they are predicted, not trained on.
args = with_args (base, test{:}, 20, [NaN(p, 1), Inf(p, 1), X(:, 3:10)]);
outclts = nthargout (20, @sylvafit, args{:});
assert (all (outclts >= 1 & outclts <= K));

## More than 22 results is refused; Octave still trains afterwards.
results = cell (1, 23);
expect_error ("23 results", "sylvafit:resultCount", @() assign_all (results, base));
nrnodes = sylvafit (base{:});
assert (nrnodes, 2 * n + 1);

## The message names the argument and what is wrong.
try
  sylvafit (with_args (base, 6, double (cat)){:});
catch err
  assert (err.message, "sylvafit: argument 6 (cat) must be a real, full int32 array, not a double array");
end_try_catch
