## Private helper of the sylva package: codes of labels of a known class set.
##
## CODES = match_labels (CALLER, WHAT, Y, N, CLASSES, KIND) returns the
## int32 position in CLASSES of each of the N labels in Y.  Y must be of a
## kind that matches KIND (numbers or logicals for numeric and logical
## classes, text for char and cellstr classes); a label that is not among
## CLASSES raises CALLER:unknownLabel.  Numbers are compared by value, exactly,
## whatever their classes: int64 labels beyond 2^53 stay apart, and a label
## whose value no element of CLASSES' type holds matches nothing.

function codes = match_labels (caller, what, y, n, classes, kind)
  [c, ykind] = label_text (caller, what, y, n);
  numeric_kinds = {"numeric", "logical"};
  if (any (strcmp (kind, numeric_kinds)) != any (strcmp (ykind, numeric_kinds)))
    error ([caller ":badLabels"],
           "%s: %s must be of the same kind as the training labels", caller, what);
  endif
  if (any (strcmp (kind, numeric_kinds)))
    [found, where] = exact_ismember (y(:), classes);
  else
    [found, where] = ismember (c, classes);
  endif
  if (! all (found))
    error ([caller ":unknownLabel"],
           "%s: %s holds a label that is not among the training classes",
           caller, what);
  endif
  codes = int32 (where(:));
endfunction

## ismember of numbers compared exactly.  ismember compares arrays of two
## classes through double, which merges integers beyond 2^53; here each label
## is brought into the class of CLASSES and compared there, and a label whose
## conversion changes its value (a fraction or an out-of-range value for an
## integer class, an integer beyond 2^53 for double, a value other than 0 or 1
## for logical) is not found.  Both tests are needed: the round trip alone
## misses saturation (double 2^63 -> intmax ("int64") -> 2^63), and the
## comparison alone is done in single when one side is single.
function [found, where] = exact_ismember (y, classes)
  converted = cast (y, class (classes));
  kept = (cast (converted, class (y)) == y) & (converted == y);
  [found, where] = ismember (converted, classes);
  found &= kept;
  where(! kept) = 0;
endfunction
