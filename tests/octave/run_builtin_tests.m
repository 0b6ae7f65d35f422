## Runs the built-in tests (%!test, %!error, ...) of one function of the
## sylva package and returns the process status for CTest: 0 when every
## test passed, 1 when a test failed or the function has no tests.
##
## Usage: octave-cli --eval "exit (run_builtin_tests ('forest_train'))"

function status = run_builtin_tests (name)
  [passed, total] = test (name, "quiet", stdout);
  if (total == 0)
    printf ("%s: no built-in tests found\n", name);
    status = 1;
  else
    status = double (passed != total);
  endif
endfunction
