## Private helper of the sylva package: whether a forest struct is packed.
##
## YES = is_packed_forest (F) is true when F holds the codes of a forest
## packed by sylvaparallel ("pack") rather than the six node arrays of a
## trained one; the module tells them apart by the same field.

function yes = is_packed_forest (f)
  yes = isstruct (f) && isscalar (f) && isfield (f, "variable");
endfunction
