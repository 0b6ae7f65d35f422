## assert_shape (what, value, class_name, dims)
function assert_shape (what, value, class_name, dims)
  if (! strcmp (class (value), class_name) || ! isequal (size (value), dims)
      || ! isreal (value))
    error ("%s: expected real %s %s, got %s %s", what, class_name,
           mat2str (dims), class (value), mat2str (size (value)));
  endif
endfunction
