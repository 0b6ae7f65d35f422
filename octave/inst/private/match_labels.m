## Private helper of the sylva package: codes of labels of a known class set.
##
## CODES = match_labels (CALLER, WHAT, Y, N, CLASSES, KIND) returns the
## int32 position in CLASSES of each of the N labels in Y.  Y must be of a
## kind that matches KIND (numbers or logicals for numeric and logical
## classes, text for char and cellstr classes); a label that is not among
## CLASSES raises CALLER:unknownLabel.

function codes = match_labels (caller, what, y, n, classes, kind)
  [c, ykind] = label_text (caller, what, y, n);
  numeric_kinds = {"numeric", "logical"};
  if (any (strcmp (kind, numeric_kinds)) != any (strcmp (ykind, numeric_kinds)))
    error ([caller ":badLabels"],
           "%s: %s must be of the same kind as the training labels", caller, what);
  endif
  if (any (strcmp (kind, numeric_kinds)))
    [found, where] = ismember (double (y(:)), double (classes));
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
