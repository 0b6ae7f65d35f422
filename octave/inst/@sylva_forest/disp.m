## A short summary of a model: kind, classes, trees, seed, variables,
## OOB error and size; struct (model) shows every field.
function disp (model)
  m = builtin ("struct", model).fields;
  classes = class_list (m.classes);
  if (strcmp (m.type, "part"))
    printf ("  forest part: trees %d-%d of %d, seed %s (combine the parts with forest_merge)\n",
            m.trees(1), m.trees(2), m.ntree, seed_text (m.seed));
  else
    printf ("  random forest (%s, %s engine)\n", m.type, m.engine);
    printf ("    trees      %d, seed %s\n", m.ntree, seed_text (m.seed));
  endif
  printf ("    classes    %d: %s\n", numel (m.classes), classes);
  printf ("    data       %d cases x %d variables\n", m.ncase, m.nvar);
  if (isfield (m, "oob"))
    printf ("    OOB error  %.2f %%\n", 100 * m.oob.error);
  endif
  printf ("    size       %s  (struct (model) shows every field)\n", size_text (sizeof (m)));
endfunction

function text = seed_text (seed)
  if (isempty (seed))
    text = "from the clock (exact engine)";
  else
    text = sprintf ("%d", seed);
  endif
endfunction

function text = class_list (classes)
  shown = 8;
  if (iscellstr (classes))
    names = classes(:)';
  else
    names = arrayfun (@(c) num2str (c), classes(:)', "UniformOutput", false);
  endif
  if (numel (names) > shown)
    names = [names(1:shown), {"..."}];
  endif
  text = strjoin (names, ", ");
endfunction

function text = size_text (bytes)
  units = {"bytes", "kB", "MB", "GB"};
  k = 1;
  while (bytes >= 1024 && k < numel (units))
    bytes /= 1024;
    k += 1;
  endwhile
  if (k == 1)
    text = sprintf ("%d %s", bytes, units{k});
  else
    text = sprintf ("%.1f %s", bytes, units{k});
  endif
endfunction
