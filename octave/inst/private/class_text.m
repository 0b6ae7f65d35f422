## Private helper of the sylva package: the classes of a model as text.
##
## NAMES = class_text (CLASSES) returns a 1 x K cellstr: the class names of
## text labels as they are, numbers and logicals through num2str.  Column
## names of the importance table and the progress lines use it.

function names = class_text (classes)
  if (iscellstr (classes))
    names = classes(:)';
  else
    names = arrayfun (@(c) num2str (c), classes(:)', "UniformOutput", false);
  endif
endfunction
