## Private helper of the sylva package: the model of forest_train and
## forest_merge from a module's training results.
##
## MODEL = forest_model (PROB, R, ENGINE, SEED) builds the model from the
## problem PROB (see forest_problem) and the results R, shaped as
## sylvaparallel's "train" result: forest (the six node arrays), classwt,
## counttr (K x cases OOB votes), errtr, countts (K x m test votes),
## errts, imprt, impsd, impmat, prox, proxts and inbag.  ENGINE is
## "parallel" or "exact", SEED the forest's seed ([] for the exact
## engine's clock seed).  Labels are decided from the votes by
## decide_class, the one rule of the package.

function model = forest_model (prob, r, engine, seed)
  s = prob.settings;
  n = prob.n;
  p = prob.p;
  nclass = numel (prob.classes);
  if (prob.unsupervised)
    model.type = "unsupervised";
  else
    model.type = "classification";
  endif
  model.engine = engine;
  model.seed = seed;
  model.ntree = s.ntree;
  model.mtry = s.mtry;
  model.nodesize = s.nodesize;
  if (is_packed_forest (r.forest))
    model.nrnodes = double (max (r.forest.nodes));  # packed: the largest tree
  else
    model.nrnodes = rows (r.forest.nodestatus);
  endif
  model.nvar = p;
  model.ncase = n;
  model.classes = prob.classes;
  model.label_kind = prob.kind;
  model.cat = prob.cat;
  model.maxcat = double (max (prob.cat));
  model.catmaps = prob.catmaps;
  model.cutoff = s.cutoff;
  model.classwt = r.classwt;
  model.forest = r.forest;

  ## Out-of-bag results of the real cases (the synthetic ones are dropped).
  real_cases = 1:n;
  all_votes = double (r.counttr)';
  decided = decide_class (all_votes, s.cutoff);
  model.oob.predicted = decode_labels (decided(real_cases), prob.classes, prob.kind);
  model.oob.votes = all_votes(real_cases, :);
  model.oob.times_oob = sum (model.oob.votes, 2);
  model.oob.err_rate = r.errtr';
  model.oob.error = r.errtr(1, end);
  if (prob.unsupervised)
    model.confusion = [];
  else
    model.confusion = confusion_matrix (prob.codes, decided, nclass);
  endif

  [model.importance, model.importance_sd, model.importance_names] = ...
      importance_table (r.imprt, r.impsd, prob.classes, s.importance);
  if (s.local_imp)
    ## The modules store the casewise importance variable-fastest.
    local_imp = reshape (r.impmat, p, [])';
    model.local_importance = local_imp(real_cases, :);
  endif
  if (s.proximity)
    model.proximity = r.prox;
  endif
  if (s.keep_inbag)
    model.inbag = logical (r.inbag);
  endif
  t = prob.test;
  if (t.available)
    test_votes = reshape (double (r.countts)', t.n, nclass);
    model.test.predicted = decode_labels (decide_class (test_votes, s.cutoff),
                                          prob.classes, prob.kind);
    model.test.votes = test_votes;
    if (t.labelled)
      model.test.err_rate = r.errts';
    else
      model.test.err_rate = [];
    endif
    if (s.proximity)
      model.test.proximity = r.proxts;
    endif
  endif
  model = sylva_forest (model);
endfunction

## True class in rows, out-of-bag class in columns, then the error of each
## true class; cases never out of bag are left out.
function c = confusion_matrix (truth, predicted, nclass)
  truth = double (truth(1:numel (predicted)));
  seen = predicted > 0;
  counts = accumarray ([truth(seen), predicted(seen)], 1, [nclass, nclass]);
  class_error = 1 - diag (counts) ./ sum (counts, 2);
  c = [counts, class_error];
endfunction

function [imp, sd, names] = importance_table (impout, impSD, classes, permuted)
  imp = impout;
  if (permuted)
    names = [class_text(classes), {"MeanDecreaseAccuracy", "MeanDecreaseGini"}];
    sd = impSD;
  else
    names = {"MeanDecreaseGini"};
    sd = [];
  endif
endfunction
