## tie_calls (ncases, ncalls, train_first)
## Prints, one "jet ..." line per call, the classes sylvavote gives ncases
## cases that every call ties 1:1 between two classes (two single-leaf
## trees voting 1 and 2), so that each decision comes from the module's
## random stream. With train_first, sylvafit trains once before.
function tie_calls (ncases, ncalls, train_first)
  if (train_first)
    [X, y, cat, K] = load_dataset ("weka_iris");
    sylvafit (fit_arguments (X, y, K, cat){:});
  endif
  for call = 1:ncalls
    jet = sylvavote (zeros (1, ncases), 1, 2, [0 0], 0, [0.5; 0.5], zeros (1, 4, "int32"),
                     int32 ([-1 -1]), int32 ([1 2]), int32 ([0 0]), int32 ([1 1]), 2, 0, 0, 0,
                     int32 (1), 1);
    printf ("jet%s\n", sprintf (" %d", jet));
  endfor
endfunction
