## sylvavote: result classes and shapes per switch, the documented edge
## cases, and train-then-predict round trips on real data.
1;

[fit, Xtr, ytr, Xts, yts, cat, K] = train_split ("weka_iris", 15, 1);
T = 15;
nt = columns (Xts);

## Shapes for each combination of keepPred, proximity, nodes.
saved = struct ();
for s = 0:7
  flags = bitget (s, 1:3);
  args = vote_arguments (Xts, fit, K, cat);
  args(13:15) = num2cell (flags);
  [jet, jts, countts, prox, nodexts] = sylvavote (args{:});
  what = sprintf ("switches %s", mat2str (flags));
  assert_shape ([what " jet"], jet, "int32", [nt 1]);
  assert_shape ([what " jts"], jts, "int32", [nt, merge(flags(1), T, 1)]);
  assert_shape ([what " countts"], countts, "double", [K nt]);
  assert_shape ([what " proxMat"], prox, "double", merge (flags(2), [nt nt], [1 1]));
  assert_shape ([what " nodexts"], nodexts, "int32", [nt, merge(flags(3), T, 1)]);
  assert (all (sum (countts, 1) == T), what);
  assert (all (jet >= 1 & jet <= K), what);
  if (! flags(2))
    assert (prox, 1, what);
  endif
  if (s == 0)
    saved.jts = jts;
    saved.nodexts = nodexts;
  elseif (s == 7)
    ## Off switches keep the last tree's column only.
    assert (saved.jts, jts(:, end), what);
    assert (saved.nodexts, nodexts(:, end), what);
    ## Votes are the per-tree classes counted; proximity is the share of
    ## trees in which two cases share a leaf.
    assert (countts, accumarray ([double(jts(:)), repmat((1:nt)', T, 1)], 1, [K nt]));
    shared = zeros (nt);
    for t = 1:T
      shared += nodexts(:, t) == nodexts(:, t)';
    endfor
    assert (prox, shared / T, 1e-12);
    assert (diag (prox), ones (nt, 1));
  endif
endfor

## No cases: empty results, and no tree is descended.
args = vote_arguments (zeros (rows (Xts), 0), fit, K, cat);
args(13:15) = {1, 1, 1};
[jet, jts, countts, prox, nodexts] = sylvavote (args{:});
assert_shape ("empty jet", jet, "int32", [0 1]);
assert_shape ("empty jts", jts, "int32", [0 T]);
assert_shape ("empty countts", countts, "double", [K 0]);
assert_shape ("empty proxMat", prox, "double", [0 0]);
assert_shape ("empty nodexts", nodexts, "int32", [0 T]);

## Fewer results: only those are handed over.
args = vote_arguments (Xts, fit, K, cat);
jet_only = sylvavote (args{:});
assert (size (jet_only), [nt 1]);

## The forest's out-of-bag votes are exactly the votes sylvavote gives the
## training cases from the trees that left them out of bag.
args = vote_arguments (Xtr, fit, K, cat);
args{13} = 1;
[~, jts] = sylvavote (args{:});
inbag = fit{19};
counttr = fit{13};
n = columns (Xtr);
oob_votes = zeros (K, n);
for t = 1:T
  out = find (inbag(:, t) == 0);
  oob_votes += accumarray ([double(jts(out, t)), out], 1, [K n]);
endfor
assert (double (counttr), oob_votes);

## Round trips: OOB and test error in a sensible range; where sylvavote's
## votes on the test set have one clear winner, it agrees with the training
## module's test predictions. Votes are categorical data, glass is hard.
datasets = {"weka_iris", 0.12, 0.15; "weka_glass", 0.40, 0.45;
            "mlbench_HouseVotes84", 0.10, 0.12};
for d = 1:rows (datasets)
  [name, oob_limit, test_limit] = datasets{d, :};
  [fit, Xtr, ytr, Xts, yts, cat, K] = train_split (name, 100, 0);
  errtr = fit{18};
  errts = fit{22};
  oob_error = errtr(1, end);
  test_error = errts(1, end);
  printf ("%s: OOB error %.3f, test error %.3f\n", name, oob_error, test_error);
  assert (oob_error < oob_limit, name);
  assert (test_error < test_limit, name);
  outclts = fit{20};
  assert (test_error, mean (outclts != yts), 1e-12);
  args = vote_arguments (Xts, fit, K, cat);
  [jet, ~, countts] = sylvavote (args{:});
  top = max (countts, [], 1);
  clear_winner = sum (countts == top, 1) == 1;
  assert (jet(clear_winner), outclts(clear_winner), name);
  assert (mean (jet != yts) < test_limit, name);
endfor
