## Private helper of the sylva package: validates a data matrix.
##
## X = check_data (CALLER, WHAT, X, P) returns X as a full double matrix
## with one row per case.  X must be real numeric or logical (full or
## sparse), two-dimensional and finite; when P is given it must have P
## columns.

function x = check_data (caller, what, x, p)
  if (! (isnumeric (x) || islogical (x)) || ! isreal (x) || ndims (x) != 2)
    error ([caller ":badData"],
           "%s: %s must be a real numeric matrix with one row per case",
           caller, what);
  endif
  if (nargin > 3 && columns (x) != p)
    error ([caller ":badData"],
           "%s: %s must have %d columns, one per variable", caller, what, p);
  endif
  x = full (double (x));
  if (! all (isfinite (x(:))))
    error ([caller ":badData"],
           "%s: %s holds NaN or Inf; missing values are not supported",
           caller, what);
  endif
endfunction
