## Private helper of the sylva package: turns class codes back into labels.
##
## LABELS = decode_labels (CODES, CLASSES, KIND) maps each code 1..K of the
## array CODES to CLASSES(code), in the type of the training labels (see
## encode_labels).  The result has the shape of CODES, except that labels
## of kind "char" come back as a char matrix with one row per code when
## CODES is a column, and as a cellstr otherwise.  Code 0 means "no class":
## it gives NaN for floating-point labels, 0 or false for integer and
## logical labels, and an empty text for text labels.

function labels = decode_labels (codes, classes, kind)
  codes = double (codes);
  known = codes > 0;
  if (any (strcmp (kind, {"numeric", "logical"})))
    labels = zeros (size (codes), class (classes));
    labels(known) = classes(codes(known));
    if (isfloat (classes))
      labels(! known) = NaN;
    endif
  else
    labels = repmat ({""}, size (codes));
    labels(known) = classes(codes(known));
    if (strcmp (kind, "char") && iscolumn (codes))
      labels = char (labels);
    endif
  endif
endfunction
