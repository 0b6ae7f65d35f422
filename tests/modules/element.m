## e = element (row, col, value)
## One element change for with_args.
function e = element (row, col, value)
  e = struct ("element_row", row, "element_col", col, "element_value", value);
endfunction
