## expect_error (description, identifier, fn)
## Calls fn and fails unless it raises an error with that identifier.
function expect_error (description, identifier, fn)
  try
    fn ();
  catch err
    if (! strcmp (err.identifier, identifier))
      error ("%s: expected %s, got %s (%s)", description, identifier,
             err.identifier, err.message);
    endif
    return;
  end_try_catch
  error ("%s: no error raised, expected %s", description, identifier);
endfunction
