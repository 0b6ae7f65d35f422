## The names of the model's fields, as for a struct.
function names = fieldnames (model)
  names = fieldnames (builtin ("struct", model).fields);
endfunction
