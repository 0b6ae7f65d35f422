## -*- texinfo -*-
## @deftypefn {} {[@var{nrnodes}, @var{ntree}, @var{xbestsplit}, @var{classwt}, @var{cutoff}, @var{treemap}, @var{nodestatus}, @var{nodeclass}, @var{bestvar}, @var{ndbigtree}, @var{mtry}, @var{outcl}, @var{counttr}, @var{prox}, @var{impmat}, @var{impout}, @var{impSD}, @var{errtr}, @var{inbag}, @var{outclts}, @var{proxts}, @var{errts}] =} sylvafit (@var{x}, @var{y}, @var{nclass}, @var{ntree}, @var{mtry}, @var{cat}, @var{maxcat}, @var{sampsize}, @var{strata}, @var{Options}, @var{ipi}, @var{classwt}, @var{cutoff}, @var{nodesize}, @var{nsum}, @var{n_size}, @var{p_size}, @var{nsample}, @var{tst_available}, @var{xts}, @var{yts}, @var{nts}, @var{print_verbose_tree_progression})
## Compiled module that grows a classification forest.
##
## Most users call @code{forest_train}, which builds these arguments.
## The module takes 23 arguments and returns 22 results.  Data matrices
## hold one column per case and one row per variable; labels are int32
## codes 1..@var{nclass}.
##
## Arguments: @var{x} double p x nsample (training data; 2n columns in
## unsupervised mode, the second half refilled by the module);
## @var{y} int32 nsample (class codes); @var{nclass}, @var{ntree},
## @var{mtry} double scalars; @var{cat} int32 p (1 numeric, else the number
## of categories, at most 32); @var{maxcat} int32; @var{sampsize} int32
## (one count, or one per stratum); @var{strata} int32 n (stratum codes);
## @var{Options} int32 10: addclass, importance, localImp, proximity,
## oobprox, trace interval, keep_forest, replace, stratify, keep_inbag;
## @var{ipi} int32 (nonzero: @var{classwt} holds user weights);
## @var{classwt}, @var{cutoff} double nclass; @var{nodesize}, @var{nsum}
## int32 (minimum node size; total draws per tree, which sets the node
## capacity 2 * fix (nsum / nodesize) + 1); @var{n_size}, @var{p_size},
## @var{nsample} double (cases, variables, columns of @var{x});
## @var{tst_available} double (nonzero: @var{xts} double p x nts and
## @var{yts} int32 nts hold a test set of @var{nts} cases);
## @var{print_verbose_tree_progression} double (nonzero: a line per tree).
##
## Results: node capacity and tree count; the forest arrays
## @var{xbestsplit}, @var{treemap}, @var{nodestatus}, @var{nodeclass},
## @var{bestvar}, @var{ndbigtree} that @code{sylvavote} takes; the
## normalised class weights and the cutoffs; @var{mtry}; out-of-bag class
## @var{outcl} and votes @var{counttr} (nclass x nsample); proximity
## @var{prox}; casewise importance @var{impmat}; importance @var{impout}
## (p x (nclass+2): per class, mean decrease in accuracy, mean decrease in
## Gini; p x 1 Gini only without importance) and its standard errors
## @var{impSD}; out-of-bag error after each tree @var{errtr}
## ((nclass+1) x ntree, overall rate in row 1); in-bag indicators
## @var{inbag}; test classes @var{outclts}, test proximity @var{proxts} and
## test error @var{errts}.
## @seealso{forest_train, sylvavote}
## @end deftypefn
