## Field assignment as in a struct: model.cutoff = [0.3; 0.7].
function model = subsasgn (model, index, value)
  model = sylva_forest (subsasgn (builtin ("struct", model).fields, index, value));
endfunction
