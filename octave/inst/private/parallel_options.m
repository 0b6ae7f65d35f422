## Private helper of the sylva package: the options struct of the module
## sylvaparallel for a training problem.
##
## O = parallel_options (PROB, SEED, TREES, THREADS) builds the "train" and
## "merge" options of sylvaparallel from PROB (see forest_problem), the
## forest's SEED, the 1-based range TREES = [first last] to grow and the
## number of THREADS.  The module prints nothing (its trace is 0): the
## package prints its own progress.

function o = parallel_options (prob, seed, trees, threads)
  s = prob.settings;
  nclass = numel (prob.classes);
  if (s.ipi)
    classwt = s.classwt;
  else
    classwt = [];
  endif
  if (s.stratified)
    strata = int32 (s.strata);
  else
    strata = int32 ([]);
  endif
  t = prob.test;
  if (t.available)
    xtest = t.x;
  else
    xtest = [];
  endif
  if (t.available && t.labelled)
    ytest = t.y;
  else
    ytest = int32 ([]);
  endif
  o = struct ("nclass", nclass, "cat", prob.cat, "ntree", s.ntree,
              "mtry", s.mtry, "nodesize", s.nodesize, "replace", s.replace,
              "sampsize", int32 (s.sampsize), "strata", strata,
              "classwt", classwt, "cutoff", s.cutoff,
              "importance", s.importance, "localImp", s.local_imp,
              "proximity", s.proximity, "oobProx", s.oobprox,
              "keepInbag", s.keep_inbag, "unsupervised", prob.unsupervised,
              "xtest", xtest, "ytest", ytest, "seed", seed,
              "trees", trees, "threads", threads, "trace", 0);
endfunction
