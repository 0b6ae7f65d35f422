## Private helper of the sylva package: turns labels into a cellstr.
##
## C = label_text (CALLER, WHAT, Y, N) returns the N labels held in Y as an
## N x 1 cellstr, together with the kind of labels ("numeric", "logical",
## "char" or "cellstr").  Numeric and logical labels are turned into text
## only for comparison with a stored class list, never for output.  A char
## matrix of N rows holds one label per row (trailing blanks are dropped);
## a char row of N characters holds one label per character.

function [c, kind] = label_text (caller, what, y, n)
  if (islogical (y))
    kind = "logical";
  elseif (isnumeric (y))
    kind = "numeric";
    if (! isreal (y) || any (isnan (y(:))))
      error ([caller ":badLabels"],
             "%s: %s must be real and hold no NaN", caller, what);
    endif
  elseif (ischar (y))
    kind = "char";
  elseif (iscellstr (y))
    kind = "cellstr";
  else
    error ([caller ":badLabels"],
           "%s: %s must be numeric, logical, char or a cellstr", caller, what);
  endif

  if (strcmp (kind, "char"))
    if (rows (y) == n)
      c = cellstr (y);
    elseif (rows (y) == 1 && columns (y) == n)
      c = cellstr (y(:));
    else
      c = {};
    endif
  elseif (numel (y) == n && (isvector (y) || n == 0))
    if (strcmp (kind, "cellstr"))
      c = y(:);
    else
      c = num2cell (y(:));
    endif
  else
    c = {};
  endif
  if (numel (c) != n)
    error ([caller ":badLabels"],
           "%s: %s must hold one label per case (%d)", caller, what, n);
  endif
endfunction
