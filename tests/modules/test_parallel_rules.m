## sylvaparallel against the rules of "Rules a reimplementation needs" in
## docs/engine.md that no other module test checks: each tree's stream and
## the sample it draws first, the draws that come after the growing (the
## trees do not change with the switches that use them), the vote rule,
## the node capacity, what unsupervised training reads and the synthetic
## half each tree draws and presorts, and what "merge" reads of its options.
function test_parallel_rules ()
  randn ("state", 11);
  n = 40;
  x = [randn(2, n / 2), randn(2, n / 2) + 1.5];
  y = int32 ([ones(1, n / 2), 2 * ones(1, n / 2)]);
  o = options (n);

  sample_rule (x, y, o);
  draws_after_growing (x, y, o);
  vote_rule ();
  node_capacity (x, y, o);
  unsupervised_reads (x, o);
  synthetic_half (x, o);
  merge_reads (x, y, o);
  disp ("test_parallel_rules: ok");
endfunction

function o = options (n)
  o = struct ("nclass", 2, "cat", int32 ([1; 1]), "ntree", 6, "mtry", 1,
              "nodesize", 1, "replace", true, "sampsize", int32 (n),
              "strata", int32 ([]), "classwt", [], "cutoff", [0.5; 0.5],
              "importance", false, "localImp", false, "proximity", false,
              "oobProx", false, "keepInbag", true, "unsupervised", false,
              "xtest", [], "ytest", int32 ([]), "seed", 3, "trees", [1 6],
              "threads", 1, "trace", 0);
endfunction

## Tree k (1-based) draws its sample first from the stream of t = k - 1:
## each draw of one of N cases is floor (u * N); without replacement the
## drawn case leaves the pool, whose last case takes its place; a sample in
## which a class has no case is drawn again, 11 attempts in all.  The in-bag
## matrix shows the sample of every tree.
function sample_rule (x, y, o)
  n = columns (x);
  ##        what                                  sampsize replace seed
  cases = {"n draws with replacement",            n,       true,   3;
           "5 draws without replacement",         5,       false,  3;
           "one draw: a class is always missing", 1,       true,   7;
           "one draw from the pool",              1,       false,  7;
           "an int64 seed",                       n,       true,   int64(12);
           "a uint64 seed beyond 2^53",           n,       true,   uint64(2)^60 + 5};
  for k = 1:rows (cases)
    [what, sampsize, replace, seed] = cases{k, :};
    o.sampsize = int32 (sampsize);
    o.replace = replace;
    o.seed = seed;
    r = sylvaparallel ("train", x, y, o);
    part = sylvaparallel ("train", x, y, setfield (o, "trees", [4 5]));
    for tree = 1:o.ntree
      expected = documented_sample (seed, tree - 1, y, sampsize, replace);
      assert (isequal (r.inbag(:, tree), expected), "%s: tree %d", what, tree);
      if (tree >= 4 && tree <= 5)
        assert (isequal (part.inbag(:, tree - 3), expected), "%s: tree %d of a part", what, tree);
      endif
    endfor
  endfor
endfunction

function inbag = documented_sample (seed, t, y, sampsize, replace)
  n = numel (y);
  next = 1;
  for attempt = 1:11
    ## The draws of this attempt and any before it.
    u = tree_stream (seed, t, attempt * sampsize);
    inbag = zeros (n, 1, "int32");
    pool = 1:n;
    for draw = 1:sampsize
      if (replace)
        k = min (floor (u(next) * n), n - 1) + 1;
      else
        last = numel (pool);
        at = min (floor (u(next) * last), last - 1) + 1;
        k = pool(at);
        pool([at, last]) = pool([last, at]);
        pool(end) = [];
      endif
      next += 1;
      inbag(k) = 1;
    endfor
    if (all (ismember ([1 2], y(inbag == 1))))
      return;
    endif
  endfor
endfunction

## The stream serves the sample, then the growing, then the importance
## permutations, and nothing else draws: none of these switches changes a
## tree.  Nor does the size of the forest: tree k is the same in a forest
## of 3 and of 6 trees.
function draws_after_growing (x, y, o)
  reference = sylvaparallel ("train", x, y, o).forest;
  ##        field        value
  cases = {"importance", true;
           "localImp",   true;       # with importance
           "proximity",  true;
           "oobProx",    true;       # with proximity
           "keepInbag",  false;
           "xtest",      x(:, 1:7);
           "threads",    2};
  changed = o;
  for k = 1:rows (cases)
    changed.(cases{k, 1}) = cases{k, 2};
    forest = sylvaparallel ("train", x, y, changed).forest;
    assert (isequal (forest, reference), "the trees change with %s", cases{k, 1});
  endfor
  small = sylvaparallel ("train", x, y, setfield (setfield (o, "ntree", 3), "trees", [1 3])).forest;
  for name = fieldnames (small)'
    columns_of_3 = 1:columns (small.(name{1}));
    rows_of_3 = 1:rows (small.(name{1}));
    assert (isequal (small.(name{1}), reference.(name{1})(rows_of_3, columns_of_3)),
            "trees 1-3 of a forest of 3 differ in %s", name{1});
  endfor
endfunction

## A case goes to the class of largest raw votes / cutoff, the lowest class
## among equals, 0 without votes.  Each tree here is one leaf voting for its
## class (0: no vote).
function vote_rule ()
  ##        leaf classes   cutoff          class
  cases = {[1 2 2],        [0.5 0.5],      2;
           [1 2 2],        [0.25 0.5],     1;    # 4 = 4: the lower class
           [3 2],          [1 1 1],        2;
           [0 0],          [0.5 0.5],      0;
           [1 2 2 2 2 2],  [0.1 0.5],      1};   # 1/0.1 = 5/0.5, yet (1/6)/0.1 < (5/6)/0.5
  for k = 1:rows (cases)
    [leaves, cutoff, expected] = cases{k, :};
    ntree = numel (leaves);
    forest = struct ("xbestsplit", zeros (1, ntree), "treemap", zeros (1, 2 * ntree, "int32"),
                     "nodestatus", -ones (1, ntree, "int32"),
                     "nodeclass", int32 (leaves), "bestvar", zeros (1, ntree, "int32"),
                     "ndbigtree", ones (1, ntree, "int32"));
    po = struct ("nclass", numel (cutoff), "cat", int32 (1), "cutoff", cutoff(:),
                 "threads", 1, "keepPred", false, "nodes", false, "proximity", false);
    decided = sylvaparallel ("predict", forest, [0.5 1.5], po);
    assert (isequal (decided, int32 ([expected; expected])), "leaves %s, cutoff %s",
            mat2str (leaves), mat2str (cutoff));
  endfor
endfunction

## A tree never holds more than 2 * floor (sum (sampsize) / nodesize) + 1
## nodes; the forest is padded to its largest tree.
function node_capacity (x, y, o)
  ##        sampsize nodesize capacity
  cases = [11        4        5;
           6         3        5;
           4         4        3;
           40        1        81];
  o.ntree = 40;
  o.trees = [1 40];
  for k = 1:rows (cases)
    o.sampsize = int32 (cases(k, 1));
    o.nodesize = cases(k, 2);
    f = sylvaparallel ("train", x, y, o).forest;
    largest = double (max (f.ndbigtree));
    assert (largest <= cases(k, 3), "sampsize %d, nodesize %d: a tree of %d nodes",
            cases(k, 1), cases(k, 2), largest);
    assert (rows (f.nodestatus), largest);
  endfor
endfunction

## Unsupervised: y is not read, nclass need only be a readable scalar, and
## strata are refused.
function unsupervised_reads (x, o)
  o.unsupervised = true;
  reference = sylvaparallel ("train", x, [], o);
  ##        y                                 nclass
  cases = {int32(7 * ones(1, columns(x))),  2;
           "not read",                      9;
           [],                              0};
  for k = 1:rows (cases)
    assert (isequal (sylvaparallel ("train", x, cases{k, 1}, setfield (o, "nclass", cases{k, 2})),
                     reference), "y or nclass changed an unsupervised forest (case %d)", k);
  endfor
  expect_error ("strata when unsupervised", "sylvaparallel:badOptions",
                @() sylvaparallel ("train", x, [], setfield (o, "strata", int32 (ones (1, columns (x))))));
endfunction

## Unsupervised, each tree first draws its own synthetic half from its
## stream: synthetic case i takes variable m from the real case floor (u * n)
## of draw (i - 1) * p + m.  Its cases are then presorted again: a fully grown
## tree over all 2n cases (drawn without replacement, every variable tried)
## gives each case whose values no case of the other class shares its own
## class, which holds only for the synthetic values the tree was grown on.
function synthetic_half (x, o)
  [p, n] = size (x);
  o.unsupervised = true;
  o.ntree = 3;
  o.trees = [1 3];
  o.replace = false;
  o.sampsize = int32 (2 * n);
  o.mtry = p;
  r = sylvaparallel ("train", x, [], o);
  po = struct ("nclass", 2, "cat", o.cat, "cutoff", o.cutoff, "threads", 1,
               "keepPred", true, "nodes", false, "proximity", false);
  classes = [ones(n, 1); 2 * ones(n, 1)];
  for tree = 1:o.ntree
    u = tree_stream (o.seed, tree - 1, n * p);
    source = min (floor (u * n), n - 1) + 1;        # draw (i - 1) * p + m
    synthetic = zeros (p, n);
    for m = 1:p
      synthetic(m, :) = x(m, source(m:p:end));
    endfor
    cases = [x, synthetic];
    [~, ~, tree_class] = sylvaparallel ("predict", r.forest, cases, po);
    shared = ismember (cases', cases(:, classes == 2)', "rows") ...
             & ismember (cases', cases(:, classes == 1)', "rows");
    wrong = find (tree_class(:, tree) != classes & ! shared);
    assert (isempty (wrong), "tree %d: cases %s do not get their own class", tree,
            mat2str (wrong'));
  endfor
endfunction

## "merge" does not read trees (a valid range), trace or threads, and none
## of them enters a part's options digest; parts and merge print nothing.
function merge_reads (x, y, o)
  o.importance = true;
  whole = sylvaparallel ("train", x, y, o);
  parts = cell (1, 2);
  printed = evalc ("parts{1} = sylvaparallel ('train', x, y, setfield (setfield (setfield (o, 'trees', [1 2]), 'threads', 2), 'trace', 1));");
  printed = [printed, evalc("parts{2} = sylvaparallel ('train', x, y, setfield (setfield (o, 'trees', [3 6]), 'trace', 1));")];
  merge_options = setfield (setfield (setfield (o, "trees", [2 3]), "threads", 2), "trace", 1);
  printed = [printed, evalc("merged = sylvaparallel ('merge', x, y, merge_options, parts);")];
  assert (isequal (merged, whole), "merged parts differ from the whole forest");
  assert (isempty (printed), "parts or merge printed '%s'", printed);
endfunction
