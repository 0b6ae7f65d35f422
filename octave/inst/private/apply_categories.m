## Private helper of the sylva package: codes new data with stored levels.
##
## X = apply_categories (CALLER, X, MAPS) replaces the values of each
## categorical column of X (those with a non-empty entry in MAPS, see
## encode_categories) by their positions in the stored levels.  A value
## that is not among the stored levels raises CALLER:unseenLevel.

function x = apply_categories (caller, x, maps)
  for j = find (! cellfun ("isempty", maps))
    [known, codes] = ismember (x(:, j), maps{j});
    if (! all (known))
      bad = x(find (! known, 1), j);
      error ([caller ":unseenLevel"],
             "%s: column %d holds the level %g, which the training data did not have",
             caller, j, bad);
    endif
    x(:, j) = codes;
  endfor
endfunction
