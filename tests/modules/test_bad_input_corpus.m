## Bad-input corpus of both modules on categorical data (HouseVotes84, every
## variable coded 1..2): every argument of a training call and of a
## prediction call is replaced in turn by hostile values (empty, another
## class, complex, sparse, cell, text, NaN, Inf, negative, beyond int32, one
## element more); category codes, labels and split words out of range; a
## forest with each invariant broken once; and every smaller number of
## requested results. A hostile argument must raise the module's own error
## identifier (a value the call legitimately ignores or reads as a switch may
## also run), nothing may be assigned when it fails, and Octave keeps running
## to print the totals.
1;

function results = call_module (module, count, args)
  results = cell (1, count);
  [results{:}] = feval (module, args{:});
endfunction

## Asks MODULE for each count of results below numel (full) and checks
## that they are the first of FULL in class and size; returns the calls made.
function calls = check_fewer_results (module, full, args)
  calls = numel (full);
  for count = 0:calls - 1
    got = call_module (module, count, args);
    for r = 1:count
      assert (strcmp (class (got{r}), class (full{r})), "%s result %d of %d: class", module, r, count);
      assert (isequal (size (got{r}), size (full{r})), "%s result %d of %d: size", module, r, count);
    endfor
  endfor
endfunction

## "refused" (module identifier), "ran", or an error text for anything else.
function outcome = attempt (module, args)
  outcome = "ran";
  untouched = 42;
  try
    untouched = feval (module, args{:});
  catch err
    if (strncmp (err.identifier, [module ":"], numel (module) + 1))
      outcome = "refused";
    else
      outcome = sprintf ("foreign error %s: %s", err.identifier, err.message);
    endif
  end_try_catch
  if (strcmp (outcome, "refused") && ! isequal (untouched, 42))
    outcome = "refused but assigned a result";
  endif
endfunction

## True when h is a whole number from 0 to the proper scalar v, in any
## numeric or logical class: scalars are read in any such class, and a
## smaller count (fewer trees, 0 for a switch) may well be a valid call.
function valid = valid_scalar (h, v)
  valid = (isnumeric (h) || islogical (h)) && isreal (h) && ! issparse (h) ...
          && isscalar (h) && isscalar (v) && double (h) == fix (double (h)) ...
          && double (h) >= 0 && double (h) <= double (v);
endfunction

## Hostile replacements for an argument whose correct value is v.
function values = hostile_values (v)
  if (rows (v) > 1 && columns (v) > 1)
    bigger = [v, v(:, 1)];
  else
    bigger = [v(:); v(1)];
  endif
  values = {[], zeros(0, 1, "int32"), {v}, "x", struct("v", 1), single(v), ...
            complex(double(v)), sparse(double(v)), true, NaN, Inf, -Inf, -1, 0, ...
            3e9, int8(1), int64(v), bigger};
  if (isa (v, "int32"))
    values{end + 1} = double (v);
  else
    values{end + 1} = int32 (v);
  endif
endfunction

[X, y, cat, K] = load_dataset ("mlbench_HouseVotes84");
[p, n] = size (X);
train = fit_arguments (X, y, K, cat);
train{4} = 5;
fit = cell (1, 22);
[fit{:}] = sylvafit (train{:});
base = vote_arguments (X, fit, K, cat);

tried = 0;
refused = 0;
failures = {};
function [tried, refused, failures] = record (tried, refused, failures, description, outcome, may_run)
  tried += 1;
  if (strcmp (outcome, "refused"))
    refused += 1;
  elseif (! (may_run && strcmp (outcome, "ran")))
    failures{end + 1} = sprintf ("%s: %s", description, outcome);
  endif
endfunction

## Every argument, every hostile value. Without a stratified draw or a test
## set, strata and the test-set arguments are not read; switches read any
## finite number (0 is off); pid is never read; of some int32 arguments only
## the first element is read, and X may hold one case more.
fit_may_run = [9, 20, 21, 22, 23];
fit_first_element = [7, 11, 14, 15];
vote_may_run = [5, 13, 14, 15];
vote_first_element = 1;
for module = {"sylvafit", "sylvavote"}
  if (strcmp (module{1}, "sylvafit"))
    proper = train;  may_run = fit_may_run;  first_element = fit_first_element;
  else
    proper = base;  may_run = vote_may_run;  first_element = vote_first_element;
  endif
  for pos = 1:numel (proper)
    values = hostile_values (proper{pos});
    for k = 1:numel (values)
      args = proper;
      args{pos} = values{k};
      description = sprintf ("%s argument %d, hostile value %d", module{1}, pos, k);
      harmless = any (pos == may_run) || valid_scalar (values{k}, proper{pos}) ...
                 || (k == numel (values) - 1 && any (pos == first_element));
      [tried, refused, failures] = record (tried, refused, failures, description, ...
                                           attempt (module{1}, args), harmless);
    endfor
  endfor
endfor

## Values out of range, and broken forests, each on its own.
internal = find (fit{7}(:, 1) == 1, 1);
leaf = find (fit{7}(:, 1) == -1, 1);
stratified = {10, element(1, module_options("stratify"), int32(1)), 9, int32(repmat ([1; 2], n / 2, 1)), ...
              8, int32([10; 10])};
cases = {
  "sylvafit", "a category code 3 of 2",         {1, element(1, 1, 3)}
  "sylvafit", "a category code 0.5",            {1, element(2, 3, 0.5)}
  "sylvafit", "a category code NaN",            {1, element(1, 1, NaN)}
  "sylvafit", "a category code -Inf",           {1, element(1, 1, -Inf)}
  "sylvafit", "a label 0",                      {2, element(1, 1, int32(0))}
  "sylvafit", "a label K + 1",                  {2, element(n, 1, int32(K + 1))}
  "sylvafit", "a cat entry 0",                  {6, element(1, 1, int32(0))}
  "sylvafit", "a cat entry 33",                 {6, element(1, 1, int32(33)), 7, int32(33)}
  "sylvafit", "maxcat below the largest cat",   {7, int32(1)}
  "sylvafit", "a stratum label 0",              [stratified, {9, element(1, 1, int32(0))}]
  "sylvafit", "a stratum without cases asked for draws", [stratified, {9, ones(n, 1, "int32")}]
  "sylvafit", "more draws than cases without replacement", {10, element(1, module_options("replace"), int32(0)), 8, int32(n + 1)}
  "sylvafit", "addclass with stratify",         [stratified, {10, element(1, module_options("addclass"), int32(1))}]
  "sylvafit", "class weights all 0",            {11, int32(1), 12, zeros(K, 1)}
  "sylvafit", "a negative class weight",        {11, int32(1), 12, [1; -1]}
  "sylvafit", "a test category code 3",         {19, 1, 20, element(1, 1, 3), 21, y, 22, n}
  "sylvafit", "a test label K + 1",             {19, 1, 20, X, 21, element(1, 1, int32(K + 1)), 22, n}
  "sylvafit", "nsum below nodesize",            {14, int32(5), 15, int32(4)}
  "sylvafit", "mtry above p",                   {5, p + 1}
  "sylvafit", "a node capacity beyond int32",   {15, int32(2^31 - 1)}
  "sylvavote", "a category code 3 of 2",        {1, element(1, 1, 3)}
  "sylvavote", "a category code Inf",           {1, element(1, 1, Inf)}
  "sylvavote", "cases without variables",       {1, zeros(0, 3), 16, zeros(0, 1, "int32")}
  "sylvavote", "a split word with bit 2 set (cat 2)", {4, element(internal, 1, 4)}
  "sylvavote", "a negative split word",         {4, element(internal, 1, -1)}
  "sylvavote", "a split word NaN",              {4, element(internal, 1, NaN)}
  "sylvavote", "a split word 2^40 + 1 (low 32 bits: {1})", {4, element(internal, 1, 2^40 + 1)}
  "sylvavote", "a split word -2^32 + 1 (low 32 bits: {1})", {4, element(internal, 1, 1 - 2^32)}
  "sylvavote", "a node count that is even",     {11, element(1, 1, int32(2))}
  "sylvavote", "a node count above nrnodes",    {11, element(1, 1, int32(fit{1} + 2))}
  "sylvavote", "a status code 5",               {8, element(internal, 1, int32(5))}
  "sylvavote", "an empty slot inside the tree", {8, element(leaf, 1, int32(0))}
  "sylvavote", "a left daughter at the node itself", {7, element(2 * internal - 1, 1, int32(internal))}
  "sylvavote", "a right daughter beyond ndbigtree", {7, element(2 * internal, 1, int32(fit{10}(1) + 1))}
  "sylvavote", "a negative daughter",           {7, element(2 * internal, 1, int32(-3))}
  "sylvavote", "a split variable p + 1",        {10, element(internal, 1, int32(p + 1))}
  "sylvavote", "a negative leaf class",         {9, element(leaf, 1, int32(-1))}
  "sylvavote", "a leaf class K + 1",            {9, element(leaf, 1, int32(K + 1))}
  "sylvavote", "nrnodes one less than the arrays", {2, fit{1} - 1}
};
for c = 1:rows (cases)
  [module, description, changes] = cases{c, :};
  if (strcmp (module, "sylvafit"))
    args = with_args (train, changes{:});
  else
    args = with_args (base, changes{:});
  endif
  [tried, refused, failures] = record (tried, refused, failures, description, ...
                                       attempt (module, args), false);
endfor

## Fewer requested results: each count gives those results, in their classes.
tried += check_fewer_results ("sylvafit", fit, train);
tried += check_fewer_results ("sylvavote", call_module ("sylvavote", 5, base), base);

printf ("bad inputs tried: %d, refused with the module's identifier: %d, failures: %d\n",
        tried, refused, numel (failures));
if (! isempty (failures))
  error ("%s\n", failures{:});
endif
