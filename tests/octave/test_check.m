## failed = test_check (condition, what)
## Returns 1 and prints "FAILED: what" when condition is false, else 0, so a
## test script can add up its failures and still run every check.
function failed = test_check (condition, what)
  failed = ! condition;
  if (failed)
    printf ("FAILED: %s\n", what);
  endif
endfunction
