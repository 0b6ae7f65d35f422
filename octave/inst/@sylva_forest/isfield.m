## isfield as for the struct of the model's fields.
function tf = isfield (model, name)
  tf = isfield (builtin ("struct", model).fields, name);
endfunction
