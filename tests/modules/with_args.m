## args = with_args (args, pos1, value1, pos2, value2, ...)
## Copy of a module argument list with the given positions replaced; a
## value made by element (row, col, v) sets one element of that argument.
function args = with_args (args, varargin)
  for i = 1:2:numel (varargin)
    pos = varargin{i};
    value = varargin{i + 1};
    if (isstruct (value) && isfield (value, "element_row"))
      args{pos}(value.element_row, value.element_col) = value.element_value;
    else
      args{pos} = value;
    endif
  endfor
endfunction
