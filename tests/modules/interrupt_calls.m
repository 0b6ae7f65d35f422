## interrupt_calls (STEP, MODULE): the Octave side of interrupt_test.sh.
## "setup" trains a small reference with MODULE; "long" starts a call of
## MODULE that runs for minutes (it prints STARTED first); "after" checks that
## the interrupted call assigned nothing and that the same small call as in
## setup gives the reference again, printing "AFTER ok". MODULE names a
## module, or a call of sylvaparallel: "sylvaparallel_predict" (prediction)
## or "sylvaparallel_presort" (a training whose presort of wide data with
## ties alone takes seconds).
function interrupt_calls (step, module)
  global reference small
  switch (step)
    case "setup"
      rand ("seed", 7);
      small = problem (400, 3);
      reference = small_call (module, small);
    case "long"
      ## sylvafit's forest arrays hold 2n + 1 nodes per tree: keep them small.
      ## The scalable trainer grows 600 of these trees in under a second on
      ## two cores, before the interrupt comes: it gets 10000 (over 10 s).
      big = problem (20000, {600, 10000}{1 + strcmp (module, "sylvaparallel")});
      if (any (strcmp (module, {"sylvavote", "sylvaparallel_predict"})))
        many = small.options;
        many.ntree = 500;
        many.trees = [1 500];
        forest = sylvaparallel ("train", small.x, small.y, many).forest;
        cases = rand (6, 3e6);
      elseif (strcmp (module, "sylvaparallel_presort"))
        wide = problem (1.5e5, 1, 400);
        wide.x = floor (50 * wide.x);
      endif
      disp ("STARTED"); fflush (stdout);
      switch (module)
        case "sylvaparallel"
          r = sylvaparallel ("train", big.x, big.y, big.options);
        case "sylvafit"
          r = fit (big);
        case "sylvavote"
          r = vote (forest, cases, 500);
        case "sylvaparallel_predict"
          r = sylvaparallel ("predict", forest, cases, prediction_options (false));
        case "sylvaparallel_presort"
          r = sylvaparallel ("train", wide.x, wide.y, wide.options);
      endswitch
      assignin ("base", "r", r);
    case "after"
      if (evalin ("base", "exist ('r')") != 0)
        disp ("AFTER the interrupted call assigned its result");
      elseif (! isequal (small_call (module, small), reference))
        disp ("AFTER a call after the interrupt gave another result");
      else
        disp ("AFTER ok");
      endif
  endswitch
endfunction

function p = problem (n, ntree, variables = 6)
  x = rand (variables, n);
  y = int32 (1 + (x(1, :) + 0.5 * x(2, :) + 0.3 * rand (1, n) > 1));
  p.x = x;
  p.y = y;
  p.options = struct ("nclass", 2, "cat", int32 (ones (variables, 1)), "ntree", ntree,
                      "mtry", 2, "nodesize", 1, "replace", true,
                      "sampsize", int32 (n), "strata", int32 ([]),
                      "classwt", [], "cutoff", [0.5; 0.5], "importance", false,
                      "localImp", false, "proximity", false, "oobProx", false,
                      "keepInbag", false, "unsupervised", false, "xtest", [],
                      "ytest", int32 ([]), "seed", 11, "trees", [1 ntree],
                      "threads", 2, "trace", 0);
endfunction

## A result that does not depend on the clock: the parallel trainer is
## seeded; the other two modules predict with a fixed forest.
function r = small_call (module, p)
  forest = sylvaparallel ("train", p.x, p.y, p.options).forest;
  switch (module)
    case {"sylvaparallel", "sylvaparallel_presort"}
      r = sylvaparallel ("train", p.x, p.y, p.options);
    case "sylvaparallel_predict"
      r = cell (1, 5);
      [r{:}] = sylvaparallel ("predict", forest, p.x, prediction_options (true));
    case "sylvafit"
      trained = fit (p);
      r = size (trained);
    case "sylvavote"
      r = vote (forest, p.x, p.options.ntree);
  endswitch
endfunction

## Every per-tree result of the small call; none of the long one (3e6 x 500).
function o = prediction_options (per_tree)
  o = struct ("nclass", 2, "cat", int32 (ones (6, 1)), "cutoff", [0.5; 0.5],
              "threads", 2, "keepPred", per_tree, "nodes", per_tree,
              "proximity", per_tree);
endfunction

function nrnodes = fit (p)
  n = columns (p.x);
  nrnodes = sylvafit (p.x, p.y, 2, p.options.ntree, 2, int32 (ones (6, 1)),
                      int32 (1), int32 (n), int32 (ones (n, 1)),
                      int32 ([0 0 0 0 0 0 1 1 0 0]), int32 (0), [1 1], [0.5 0.5],
                      int32 (1), int32 (n), n, 6, n, 0, zeros (6, 0),
                      int32 (zeros (0, 1)), 0, 0);
endfunction

function jet = vote (forest, x, ntree)
  jet = sylvavote (x, rows (forest.nodestatus), ntree, forest.xbestsplit, 0,
                   [0.5 0.5], forest.treemap, forest.nodestatus,
                   forest.nodeclass, forest.bestvar, forest.ndbigtree, 2, 0, 0,
                   0, int32 (ones (6, 1)), 1);
endfunction
