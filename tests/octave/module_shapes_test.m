## sylvaparallel's results have the shapes of the results of the same names
## of sylvafit ("train", whole forests and parts) and sylvavote ("predict",
## per-tree results), for
## every combination of the switches that change a result's shape, on one
## small problem.  Returns the process status for CTest: 0 when every check
## passed.
##
## Usage: octave-cli --eval "exit (module_shapes_test ())"
## (the modules and the package's private module_options on the path).

function status = module_shapes_test ()
  randn ("state", 5);
  p = 3;
  n = 24;
  x = [randn(p, n / 2), randn(p, n / 2) + 2];
  y = int32 ([ones(1, n / 2), 2 * ones(1, n / 2)]);
  xts = x(:, 1:5);
  ntree = 4;

  ## sylvaparallel's result name -> sylvafit's.
  renamed = struct ("imprt", "impout", "impsd", "impSD");
  failures = 0;
  ##          unsupervised importance localImp proximity keepInbag test
  combos = dec2bin (0:63) - "0";
  combos(combos(:, 3) & ! combos(:, 2), :) = [];  # casewise importance needs importance
  for k = 1:rows (combos)
    [unsupervised, importance, local_imp, proximity, keep_inbag, test] = ...
        num2cell (combos(k, :)){:};
    what = sprintf ("unsupervised %d importance %d localImp %d proximity %d keepInbag %d test %d",
                    combos(k, :));
    fit = train_exact (x, y, xts, ntree, combos(k, :));
    par = sylvaparallel ("train", x, y, parallel_options (x, y, xts, ntree, combos(k, :)));
    for name = setdiff (fieldnames (par)', {"forest", "countts"})
      fit_name = name{1};
      if (isfield (renamed, fit_name))
        fit_name = renamed.(fit_name);
      endif
      failures += test_check (isequal (size (par.(name{1})), size (fit.(fit_name)))
                              && strcmp (class (par.(name{1})), class (fit.(fit_name))),
                              sprintf ("%s: %s is %s %s, sylvafit's %s %s", what, name{1},
                                       mat2str (size (par.(name{1}))), class (par.(name{1})),
                                       mat2str (size (fit.(fit_name))), class (fit.(fit_name))));
    endfor
    ## The forest arrays differ in their rows only: sylvafit's node capacity,
    ## sylvaparallel's largest tree.
    for name = fieldnames (par.forest)'
      f = fit.(name{1});
      q = par.forest.(name{1});
      failures += test_check (columns (f) == columns (q) && strcmp (class (f), class (q))
                              && (strcmp (name{1}, "ndbigtree") || rows (q) == rows (par.forest.nodestatus)),
                              sprintf ("%s: forest.%s is %s, sylvafit's %s", what, name{1},
                                       mat2str (size (q)), mat2str (size (f))));
    endfor
    ## A part holds its tallies of the same names in the same shapes, one
    ## in-bag column per tree of the part.
    part = sylvaparallel ("train", x, y, setfield (parallel_options (x, y, xts, ntree, combos(k, :)),
                                                   "trees", [2 3]));
    for name = {"impmat", "prox", "proxts", "inbag"}
      expected = size (fit.(name{1}));
      if (strcmp (name{1}, "inbag") && keep_inbag)
        expected(2) = 2;
      endif
      failures += test_check (isequal (size (part.(name{1})), expected),
                              sprintf ("%s: the part's %s is %s, not %s", what, name{1},
                                       mat2str (size (part.(name{1}))), mat2str (expected)));
    endfor
    ## countts: nclass x test cases, nclass x 1 without a test set.
    test_cases = merge (test, columns (xts), 1);
    failures += test_check (isequal (size (par.countts), [2, test_cases]),
                            sprintf ("%s: countts is %s", what, mat2str (size (par.countts))));
  endfor

  ## "predict": decided classes and votes always, the per-tree results and
  ## the proximity when asked for, as sylvavote's, also for no case.
  forest = sylvaparallel ("train", x, y, parallel_options (x, y, xts, ntree, zeros (1, 6))).forest;
  ##          keepPred nodes proximity
  switches = dec2bin (0:7) - "0";
  for cases = [0, 5]
    for k = 1:rows (switches)
      [keep_pred, nodes, proximity] = num2cell (switches(k, :)){:};
      what = sprintf ("predict %d cases keepPred %d nodes %d proximity %d", cases,
                      switches(k, :));
      xp = x(:, 1:cases);
      vote = cell (1, 5);
      [vote{:}] = sylvavote (xp, rows (forest.nodestatus), ntree, forest.xbestsplit, 0,
                             [0.5; 0.5], forest.treemap, forest.nodestatus,
                             forest.nodeclass, forest.bestvar, forest.ndbigtree, 2,
                             keep_pred, proximity, nodes, int32 (ones (p, 1)), 1);
      po = struct ("nclass", 2, "cat", int32 (ones (p, 1)), "cutoff", [0.5; 0.5],
                   "threads", 1, "keepPred", keep_pred, "nodes", nodes,
                   "proximity", proximity);
      par = cell (1, 5);
      [par{:}] = sylvaparallel ("predict", forest, xp, po);
      ## sylvaparallel's results in sylvavote's order: jet, jts, countts,
      ## proxMat, nodexts; those asked for compare.
      asked = [true, keep_pred, true, proximity, nodes];
      order = [1, 3, 2, 5, 4];
      for r = find (asked)
        failures += test_check (isequal (size (par{order(r)}), size (vote{r}))
                                && strcmp (class (par{order(r)}), class (vote{r})),
                                sprintf ("%s: result %d is %s, sylvavote's %d is %s", what,
                                         order(r), mat2str (size (par{order(r)})), r,
                                         mat2str (size (vote{r}))));
      endfor
    endfor
  endfor
  status = failures > 0;
  if (! status)
    disp ("module_shapes_test: ok");
  endif
endfunction

## sylvafit's results by name for one combination of the switches.
function r = train_exact (x, y, xts, ntree, combo)
  [unsupervised, importance, local_imp, proximity, keep_inbag, test] = num2cell (combo){:};
  n = columns (x);
  if (unsupervised)
    x = [x, x];
    y = int32 ([ones(1, n), 2 * ones(1, n)]);
  endif
  options = module_options ("addclass", unsupervised, "importance", importance,
                            "local_imp", local_imp, "proximity", proximity,
                            "keep_forest", 1, "replace", 1, "keep_inbag", keep_inbag);
  names = {"nrnodes", "ntree", "xbestsplit", "classwt", "cutoff", "treemap", ...
           "nodestatus", "nodeclass", "bestvar", "ndbigtree", "mtry", "outcl", ...
           "counttr", "prox", "impmat", "impout", "impSD", "errtr", "inbag", ...
           "outclts", "proxts", "errts"};
  results = cell (1, numel (names));
  [results{:}] = sylvafit (x, y, 2, ntree, 2, int32 (ones (rows (x), 1)), int32 (1),
                           int32 (n), int32 (1), options, int32 (0), [1; 1], [0.5; 0.5],
                           int32 (1), int32 (n), n, rows (x), columns (x), test, xts,
                           int32 (ones (1, columns (xts))), columns (xts), 0);
  r = cell2struct (results, names, 2);
endfunction

## sylvaparallel's "train" options for the same combination.
function o = parallel_options (x, y, xts, ntree, combo)
  [unsupervised, importance, local_imp, proximity, keep_inbag, test] = num2cell (combo){:};
  if (test)
    ytest = int32 (ones (1, columns (xts)));
  else
    xts = [];
    ytest = int32 ([]);
  endif
  o = struct ("nclass", 2, "cat", int32 (ones (rows (x), 1)), "ntree", ntree,
              "mtry", 2, "nodesize", 1, "replace", true,
              "sampsize", int32 (columns (x)), "strata", int32 ([]),
              "classwt", [], "cutoff", [0.5; 0.5], "importance", importance,
              "localImp", local_imp, "proximity", proximity, "oobProx", false,
              "keepInbag", keep_inbag, "unsupervised", unsupervised,
              "xtest", xts, "ytest", ytest, "seed", 3, "trees", [1 ntree],
              "threads", 1, "trace", 0);
endfunction
