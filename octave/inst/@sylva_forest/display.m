## Typing the name of a model prints its summary instead of its arrays.
function display (model)
  name = inputname (1);
  if (isempty (name))
    name = "ans";
  endif
  printf ("%s =\n\n", name);
  disp (model);
  printf ("\n");
endfunction
