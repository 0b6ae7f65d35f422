## Private helper of forest_train: the whole forest from the exact modules.
##
## R = train_exact (PROB) trains with sylvafit on the checked problem PROB
## and returns the results forest_train stores.

## The exact modules as they are: clock seed, sylvafit's
## arguments, forest arrays of its node capacity.  Test-set votes come
## from sylvavote, so that the test labels follow the package's rule.
function r = train_exact (prob)
  s = prob.settings;
  t = prob.test;
  n = prob.n;
  nclass = numel (prob.classes);
  x = prob.x;
  nsample = n;
  if (prob.unsupervised)
    ## The module fills the second half with synthetic cases before
    ## every tree.
    x = [x, x];
    nsample = 2 * n;
  endif
  [nrnodes, ~, xbestsplit, classwt, cutoff, treemap, nodestatus, nodeclass, ...
   bestvar, ndbigtree, ~, ~, r.counttr, r.prox, r.impmat, r.imprt, r.impsd, ...
   r.errtr, r.inbag, ~, r.proxts, r.errts] = ...
      sylvafit (x, prob.codes, nclass, s.ntree, s.mtry, prob.cat,
                int32 (max (prob.cat)), int32 (s.sampsize), int32 (s.strata),
                s.options, int32 (s.ipi), s.classwt, s.cutoff,
                int32 (s.nodesize), int32 (sum (s.sampsize)), n, prob.p,
                nsample, t.available, t.x, t.y, t.n, double (s.verbose));
  r.classwt = classwt;
  r.forest = struct ("xbestsplit", xbestsplit, "treemap", treemap,
                     "nodestatus", nodestatus, "nodeclass", nodeclass,
                     "bestvar", bestvar, "ndbigtree", ndbigtree);
  r.countts = [];
  if (t.available)
    [~, ~, r.countts] = sylvavote (t.x, nrnodes, s.ntree, xbestsplit, classwt,
                                   cutoff, treemap, nodestatus, nodeclass,
                                   bestvar, ndbigtree, nclass, 0, 0, 0,
                                   prob.cat, max (prob.cat));
  endif
endfunction
