## The model's fields as a plain struct.
function fields = struct (model)
  fields = builtin ("struct", model).fields;
endfunction
