## args = fit_arguments (X, y, nclass, cat)
## The 23 arguments of a plain sylvafit call on X (p x n) and labels y:
## 20 trees, mtry floor(sqrt(p)), n draws with replacement, every tree kept,
## no class weights, equal cutoffs, nodesize 1, no test set, quiet.
function args = fit_arguments (X, y, nclass, cat)
  [p, n] = size (X);
  if (nargin < 4)
    cat = ones (p, 1, "int32");
  endif
  options = module_options ("keep_forest", 1, "replace", 1);
  args = {X, y, nclass, 20, floor(sqrt (p)), cat, int32(max (cat)), int32(n), ...
          ones(n, 1, "int32"), options, int32(0), ones(nclass, 1), ...
          ones(nclass, 1) / nclass, int32(1), int32(n), n, p, n, 0, 0, int32(0), 0, 0};
endfunction
