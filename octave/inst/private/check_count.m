## Private helper of the sylva package: validates a whole-number option.
##
## V = check_count (CALLER, NAME, VALUE, LOWEST) returns VALUE as a double
## vector of whole numbers, each at least LOWEST, or raises
## CALLER:badOption.  VALUE may be a scalar or a vector.

function v = check_count (caller, name, value, lowest)
  if (! isnumeric (value) || isempty (value) || ! isvector (value)
      || ! isreal (value) || any (! isfinite (value(:)))
      || any (value(:) != fix (value(:))) || any (value(:) < lowest))
    error ([caller ":badOption"],
           "%s: '%s' must hold whole numbers of at least %d", caller, name, lowest);
  endif
  v = double (value(:));
endfunction
