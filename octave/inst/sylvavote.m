## -*- texinfo -*-
## @deftypefn {} {[@var{jet}, @var{jts}, @var{countts}, @var{proxMat}, @var{nodexts}] =} sylvavote (@var{X}, @var{nrnodes}, @var{ntree}, @var{xbestsplit}, @var{pid}, @var{cutoff}, @var{treemap}, @var{nodestatus}, @var{nodeclass}, @var{bestvar}, @var{ndbigtree}, @var{nclass}, @var{keepPred}, @var{proximity}, @var{nodes}, @var{cat}, @var{maxcat})
## Compiled module that classifies cases with a forest grown by
## @code{sylvafit}.
##
## Most users call @code{forest_predict}, which builds these arguments.
## @var{X} is double p x n, one column per case.  @var{nrnodes},
## @var{ntree}, @var{xbestsplit}, @var{cutoff}, @var{treemap},
## @var{nodestatus}, @var{nodeclass}, @var{bestvar} and @var{ndbigtree}
## are the training results of the same names, passed unchanged; @var{pid}
## is a double array the prediction does not read.  @var{nclass},
## @var{keepPred}, @var{proximity}, @var{nodes} and @var{maxcat} are
## numeric scalars; @var{cat} is int32 p as in training.
##
## Results: @var{jet} int32 n x 1, the decided class of each case;
## @var{jts} int32, every tree's class (n x ntree with @var{keepPred}, else
## the last tree's, n x 1); @var{countts} double nclass x n, the votes;
## @var{proxMat} double n x n with @var{proximity} (share of trees in which
## two cases share a terminal node), else 1; @var{nodexts} int32, every
## tree's terminal node (n x ntree with @var{nodes}, else n x 1).
## @seealso{forest_predict, sylvafit}
## @end deftypefn
