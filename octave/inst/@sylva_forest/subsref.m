## Field access as in a struct: model.oob.error, model.classes{2}, ...
function value = subsref (model, index)
  value = subsref (builtin ("struct", model).fields, index);
endfunction
