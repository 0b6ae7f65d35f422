## The module sylvaparallel from Octave: the same forest for any thread
## count; parts trained in separate octave-cli processes merge into the
## forest of one call, and parts of another seed, data or options are
## refused; its forest is valid input for sylvavote and gives the
## same classes there; predictions do not depend on the thread count; every
## bad argument is refused with the module's identifier.
function test_parallel ()
  [x, y, cat, nclass] = load_dataset ("weka_glass");
  o = options (x, y, cat, nclass);

  reference = sylvaparallel ("train", x, y, o);
  for threads = [2 3 8]
    o.threads = threads;
    assert (isequaln (sylvaparallel ("train", x, y, o), reference),
            "%d threads give another forest", threads);
  endfor

  ## Parts in other processes, merged here.
  folder = tempname ();
  mkdir (folder);
  unwind_protect
    save ("-binary", fullfile (folder, "problem.bin"), "x", "y", "o");
    ranges = {[1 9], [10 10], [11 25]};
    for k = 1:numel (ranges)
      code = sprintf (["addpath ('%s'); load ('%s'); o.trees = [%d %d]; ", ...
                       "part = sylvaparallel ('train', x, y, o); ", ...
                       "save ('-binary', '%s', 'part');"],
                      getenv ("SYLVA_MEX_DIR"), fullfile (folder, "problem.bin"),
                      ranges{k}(1), ranges{k}(2), fullfile (folder, sprintf ("part%d.bin", k)));
      status = system (sprintf ("'%s' --no-init-file --no-history --no-window-system --eval \"%s\"",
                                getenv ("SYLVA_OCTAVE"), code));
      if (status != 0)
        error ("training part %d failed", k);
      endif
    endfor
    parts = cell (1, 3);
    for k = [3 1 2]  # any order
      parts{k} = load (fullfile (folder, sprintf ("part%d.bin", k))).part;
    endfor
  unwind_protect_cleanup
    confirm_recursive_rmdir (false, "local");
    rmdir (folder, "s");
  end_unwind_protect
  assert (isequaln (sylvaparallel ("merge", x, y, o, parts), reference),
          "merged parts differ from the forest of one call");
  expect_error ("overlapping parts", "sylvaparallel:partsMismatch",
                @() sylvaparallel ("merge", x, y, o, {parts{:}, parts{2}}));
  expect_error ("a missing part", "sylvaparallel:partsMismatch",
                @() sylvaparallel ("merge", x, y, o, parts([1 3])));
  ## Trees 10-10 of another forest: another seed, other data (one value or
  ## one label changed) or another option.
  o.trees = [10 10];
  other_x = x;
  other_x(1, 1) += 1;
  other_y = y;
  other_y(1) = mod (y(1), nclass) + 1;
  cases = {"seed", x, y, setfield(o, "seed", o.seed + 1);
           "other data", other_x, y, o;
           "other data", x, other_y, o;
           "other options", x, y, setfield(o, "mtry", o.mtry + 1);
           "other options", x, y, setfield(o, "nodesize", 3);
           "other options", x, y, setfield(o, "cutoff", (1:nclass)' / sum (1:nclass))};
  o.trees = [1 o.ntree];
  for k = 1:rows (cases)
    foreign = parts;
    foreign{2} = sylvaparallel ("train", cases{k, 2}, cases{k, 3}, cases{k, 4});
    try
      sylvaparallel ("merge", x, y, o, foreign);
      error ("a part with %s was not refused", cases{k, 1});
    catch err
      assert (err.identifier, "sylvaparallel:partsMismatch");
      assert (! isempty (strfind (err.message, cases{k, 1})), err.message);
    end_try_catch
  endfor

  ## sylvavote reads the padded forest and decides the same classes (the
  ## votes are whole numbers, so only its random tie-break could differ:
  ## compare where the votes have a single largest class).
  f = reference.forest;
  [jet, ~, votes] = sylvavote (x, rows (f.nodestatus), o.ntree, f.xbestsplit, 0,
                               o.cutoff, f.treemap, f.nodestatus, f.nodeclass,
                               f.bestvar, f.ndbigtree, nclass, 0, 0, 0, cat,
                               max (cat));
  po = struct ("nclass", nclass, "cat", cat, "cutoff", o.cutoff, "threads", 1,
               "keepPred", true, "nodes", true, "proximity", true);
  [decided, pvotes, classes, nodes, prox] = sylvaparallel ("predict", f, x, po);
  assert (pvotes, votes);
  clear_winner = sum (votes == max (votes), 1) == 1;
  assert (decided(clear_winner), jet(clear_winner));
  po.threads = 4;
  [d4, v4, c4, n4, p4] = sylvaparallel ("predict", f, x, po);
  assert (isequal (d4, decided) && isequal (v4, pvotes) && isequal (c4, classes)
          && isequal (n4, nodes) && isequal (p4, prox));

  ## Each switch alone gives its own result as with all switches on and the
  ## others as 0 x 0; the proximities do not need the nodes as a result.
  whole = {decided, pvotes, classes, nodes, prox};
  switches = {"keepPred", "nodes", "proximity"};
  for on = 0:numel (switches)
    for k = 1:numel (switches)
      po.(switches{k}) = k == on;
    endfor
    [part{1:5}] = sylvaparallel ("predict", f, x, po);
    for r = 1:5
      expected = whole{r};
      if (r > 2 && r - 2 != on)
        expected = zeros (0, 0, class (whole{r}));
      endif
      assert (isequal (part{r}, expected), "switch %d, result %d", on, r);
    endfor
  endfor

  bad_arguments (x, y, o, f, po);
  disp ("test_parallel: ok");
endfunction

function o = options (x, y, cat, nclass)
  o = struct ("nclass", nclass, "cat", cat, "ntree", 25,
              "mtry", 3, "nodesize", 1, "replace", true,
              "sampsize", int32 (columns (x)), "strata", int32 ([]),
              "classwt", [], "cutoff", ones (nclass, 1) / nclass,
              "importance", true, "localImp", true, "proximity", true,
              "oobProx", false, "keepInbag", true, "unsupervised", false,
              "xtest", x(:, 1:40), "ytest", y(1:40), "seed", 31,
              "trees", [1 25], "threads", 1, "trace", 0);
endfunction

## Each row: description, identifier, the options field to change, its value.
function bad_arguments (x, y, o, f, po)
  cases = {
    "no seed",            "sylvaparallel:badOptions", "seed",     [];
    "negative seed",      "sylvaparallel:badValue",   "seed",     -1;
    "fractional seed",    "sylvaparallel:badValue",   "seed",     1.5;
    "text seed",          "sylvaparallel:wrongClass", "seed",     "1";
    "trees beyond ntree", "sylvaparallel:badValue",   "trees",    [1 26];
    "trees reversed",     "sylvaparallel:badValue",   "trees",    [5 4];
    "one tree number",    "sylvaparallel:wrongSize",  "trees",    5;
    "no threads",         "sylvaparallel:badValue",   "threads",  0;
    "mtry too large",     "sylvaparallel:badValue",   "mtry",     99;
    "double cat",         "sylvaparallel:wrongClass", "cat",      ones(9, 1);
    "short cutoff",       "sylvaparallel:wrongSize",  "cutoff",   [0.5 0.5];
    "zero cutoff",        "sylvaparallel:badValue",   "cutoff",   [0 1 1 1 1 1];
    "negative weights",   "sylvaparallel:badValue",   "classwt",  -ones(6, 1);
    "negative draws",     "sylvaparallel:badSample",  "sampsize", int32(-1);
    "strata, 1 count",    "sylvaparallel:badLabel",   "strata",   int32(y);
    "test set 1 row",     "sylvaparallel:wrongSize",  "xtest",    ones(1, 4);
    "unknown field",      "sylvaparallel:badOptions", "colour",   1;
    "results of TiB",     "sylvaparallel:tooLarge",   "ntree",    2e9;
    "no trees",           "sylvaparallel:badValue",   "ntree",    0;
    "draws below nodesize", "sylvaparallel:badValue", "nodesize", 215;
    "localImp alone",     "sylvaparallel:badOptions", "importance", false;
  };
  for k = 1:rows (cases)
    bad = o;
    if (isempty (cases{k, 4}) && ! ischar (cases{k, 4}))
      bad = rmfield (bad, cases{k, 3});
    else
      bad.(cases{k, 3}) = cases{k, 4};
    endif
    expect_error (cases{k, 1}, cases{k, 2}, @() sylvaparallel ("train", x, y, bad));
  endfor
  expect_error ("labels out of range", "sylvaparallel:badLabel",
                @() sylvaparallel ("train", x, y + 10, o));
  expect_error ("x with NaN", "sylvaparallel:badValue",
                @() sylvaparallel ("train", [x(:, 1:end-1), nan(rows (x), 1)], y, o));
  expect_error ("no command", "sylvaparallel:badValue", @() sylvaparallel ());
  expect_error ("memory with arguments", "sylvaparallel:argumentCount",
                @() sylvaparallel ("memory", 1));
  expect_error ("unknown command", "sylvaparallel:badValue", @() sylvaparallel ("fit"));
  expect_error ("options not a struct", "sylvaparallel:wrongClass",
                @() sylvaparallel ("train", x, y, 1));
  broken = f;
  broken.treemap(1) = 999;
  expect_error ("broken forest", "sylvaparallel:badForest",
                @() sylvaparallel ("predict", broken, x, po));
  expect_error ("parts not a cell", "sylvaparallel:wrongClass",
                @() sylvaparallel ("merge", x, y, o, 1));
endfunction
