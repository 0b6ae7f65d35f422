## Private helper of the sylva package: codes for categorical columns.
##
## [X, MAPS, CAT] = encode_categories (CALLER, X, CHOSEN) replaces the
## values of each categorical column of the n x p matrix X by codes 1..k,
## the positions of the values in the sorted list of that column's distinct
## values.  CHOSEN names the categorical columns by index or by a logical
## mask of p entries.  MAPS is a 1 x p cell: the sorted levels of each
## categorical column, [] for the numeric ones.  CAT is the p x 1 int32
## vector the modules expect: 1 for a numeric column, k for a categorical
## one with k levels (a single level is coded 1 and behaves as a constant).
## More than 32 levels raise CALLER:tooManyLevels, since a split stores its
## category set in one 32-bit word.

function [x, maps, cat] = encode_categories (caller, x, chosen)
  max_levels = 32;
  p = columns (x);
  mask = category_mask (caller, chosen, p);
  maps = cell (1, p);
  cat = ones (p, 1, "int32");
  for j = find (mask)
    [levels, ~, codes] = unique (x(:, j));
    if (numel (levels) > max_levels)
      error ([caller ":tooManyLevels"],
             "%s: categorical column %d has %d levels; at most %d are allowed",
             caller, j, numel (levels), max_levels);
    endif
    x(:, j) = codes;
    maps{j} = levels;
    cat(j) = numel (levels);
  endfor
endfunction

function mask = category_mask (caller, chosen, p)
  if (isempty (chosen))
    mask = false (1, p);
  elseif (islogical (chosen) && numel (chosen) == p)
    mask = chosen(:)';
  elseif (isnumeric (chosen) && isreal (chosen)
          && all (chosen(:) == fix (chosen(:)))
          && all (chosen(:) >= 1 & chosen(:) <= p))
    mask = false (1, p);
    mask(chosen) = true;
  else
    error ([caller ":badOption"],
           "%s: 'categorical' must be column indices 1..%d or a mask of %d entries",
           caller, p, p);
  endif
endfunction
