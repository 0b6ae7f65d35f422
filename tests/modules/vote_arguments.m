## args = vote_arguments (X, fit, nclass, cat)
## The 17 arguments of a sylvavote call on X (p x ntest) with the forest in
## fit (the 22 sylvafit results, in order), all switches off.
function args = vote_arguments (X, fit, nclass, cat)
  args = {X, fit{1}, fit{2}, fit{3}, fit{4}, fit{5}, fit{6}, fit{7}, fit{8}, ...
          fit{9}, fit{10}, nclass, 0, 0, 0, cat, double(max (cat))};
endfunction
