## Private helper of the sylva package: maps labels to class codes.
##
## [CODES, CLASSES, KIND] = encode_labels (CALLER, WHAT, Y, N) sorts the
## distinct labels of Y (N of them, one per case) into CLASSES and returns
## each case's position in CLASSES as an int32 code 1..K.  CLASSES keeps
## the type of numeric and logical labels (a K x 1 vector of Y's class);
## char and cellstr labels give a K x 1 cellstr.  KIND names the label
## type for decode_labels: "numeric", "logical", "char" or "cellstr".

function [codes, classes, kind] = encode_labels (caller, what, y, n)
  [c, kind] = label_text (caller, what, y, n);
  if (any (strcmp (kind, {"numeric", "logical"})))
    [classes, ~, codes] = unique (y(:));
  else
    [classes, ~, codes] = unique (c);
  endif
  classes = classes(:);
  codes = int32 (codes(:));
endfunction
