## With the clock frozen (run under faketime): two training calls in the
## same second grow the same forest, the module grows the forest the native
## engine grows for that second, and the progress and per-tree texts.
[X, y, cat, K] = load_dataset ("weka_iris");
[p, n] = size (X);
epoch = str2double (getenv ("SYLVA_FROZEN_EPOCH"));
assert (time (), epoch);

## Same second, same inputs: the same 22 results.
args = fit_arguments (X, y, K, cat);
args{10}(module_options ({"importance", "proximity"})) = 1;
first = cell (1, 22);
second = cell (1, 22);
[first{:}] = sylvafit (args{:});
[second{:}] = sylvafit (args{:});
assert (isequaln (first, second));

## The native engine seeded from the same second.
ntree = 5;
mtry = 2;
reference = getenv ("SYLVA_REFERENCE");
csv = fullfile (getenv ("SYLVA_TEST_DATA"), "weka_iris.csv");
[status, text] = system (sprintf ('"%s" train "%s" %d %d %d', reference, csv, epoch, ntree, mtry));
assert (status, 0);
native = struct ();
for line = strsplit (strtrim (text), "\n")
  fields = strsplit (line{1}, " ");
  native.(fields{1}) = str2double (fields(2:end))';
endfor
args = fit_arguments (X, y, K, cat);
args(4:5) = {ntree, mtry};
fit = cell (1, 22);
[fit{:}] = sylvafit (args{:});
names = {"xbestsplit", 3; "treemap", 6; "nodestatus", 7; "nodeclass", 8; "bestvar", 9;
         "ndbigtree", 10; "outcl", 12; "errtr", 18};
for i = 1:rows (names)
  [name, position] = names{i, :};
  assert (isequaln (double (fit{position}(:)), native.(name)), name);
endfor

## Progress every 5 trees of 12, with a labelled test set: a header, lines
## after trees 5 and 10 with nclass + 1 OOB rates and nclass + 1 test rates.
args = fit_arguments (X, y, K, cat);
args{4} = 12;
args{10}(module_options ("trace")) = 5;
args(19:22) = {1, X(:, 1:5:end), y(1:5:end), 30};
text = evalc ("sylvafit (args{:});");
lines = strsplit (text, "\n");
assert (numel (lines), 4);
assert (lines{1}, "ntree      OOB      1      2      3|    Test      1      2      3");
rate = " *[0-9]+\\.[0-9]{2}%";
assert (! isempty (regexp (lines{2}, ["^    5: " repmat(rate, 1, 4) "\\| " repmat(rate, 1, 4) "$"], "once")));
assert (strncmp (lines{3}, "   10: ", 7));
assert (lines{4}, "");

## One time-stamped line per tree, numbered from 0.
args = fit_arguments (X, y, K, cat);
args(4) = 3;
args{23} = 1;
text = evalc ("sylvafit (args{:});");
stamp = "Thu Jan  1 00:00:00 2026\n";
assert (text, ["tree num 0 created at " stamp "tree num 1 created at " stamp ...
               "tree num 2 created at " stamp]);
