## Each module keeps its own generator: sylvavote starts from the default
## seed when loaded and runs on across calls, whatever sylvafit did before
## (sylvafit reseeds its own stream from the clock). The expected decisions
## come from the native engine with a fresh generator.
reference = getenv ("SYLVA_REFERENCE");
[status, expected] = system (sprintf ('"%s" ties 12 3', reference));
assert (status, 0);
lines = strsplit (strtrim (expected), "\n");
## The stream continues: a second call breaks the same ties differently.
assert (! strcmp (lines{1}, lines{2}));

## A fresh Octave repeats the default-seed decisions exactly, with or
## without a training call first.
child = @(train_first) sprintf ('"%s" --no-init-file --no-window-system --eval "addpath(''%s''); addpath(''%s''); addpath(''%s'', ''-end''); tie_calls (12, 3, %d)"', ...
                                getenv ("SYLVA_OCTAVE"), getenv ("SYLVA_MEX_DIR"), ...
                                getenv ("SYLVA_TEST_DIR"), getenv ("SYLVA_PACKAGE_PRIVATE"), ...
                                train_first);
for train_first = [0 1 0]
  [status, output] = system (child (train_first));
  assert (status, 0);
  assert (output, expected, sprintf ("fresh Octave, training first: %d", train_first));
endfor

## In this process too: train, then the first sylvavote calls.
output = evalc ("tie_calls (12, 3, true)");
assert (output, expected);
## Unloading and loading the module starts the stream again.
clear sylvavote
output = evalc ("tie_calls (12, 1, false)");
assert (output, [lines{1} "\n"]);
