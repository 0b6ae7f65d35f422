## Private helper of the sylva package: validates a true/false option.
##
## TF = check_flag (CALLER, NAME, VALUE) returns VALUE as a logical scalar,
## or raises CALLER:badOption when VALUE is not a logical or numeric scalar
## holding 0 or 1.

function tf = check_flag (caller, name, value)
  if (! (islogical (value) || isnumeric (value)) || ! isscalar (value)
      || ! any (double (value) == [0 1]))
    error ([caller ":badOption"], "%s: '%s' must be true or false", caller, name);
  endif
  tf = logical (value);
endfunction
