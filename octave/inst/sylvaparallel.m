## -*- texinfo -*-
## @deftypefn  {} {@var{result} =} sylvaparallel ("train", @var{x}, @var{y}, @var{options})
## @deftypefnx {} {@var{result} =} sylvaparallel ("merge", @var{x}, @var{y}, @var{options}, @var{parts})
## @deftypefnx {} {[@var{class}, @var{votes}, @var{treeClass}, @var{nodes}, @var{prox}] =} sylvaparallel ("predict", @var{forest}, @var{x}, @var{options})
## @deftypefnx {} {@var{packed} =} sylvaparallel ("pack", @var{forest}, @var{options})
## @deftypefnx {} {@var{forest} =} sylvaparallel ("unpack", @var{packed}, @var{options})
## @deftypefnx {} {@var{bytes} =} sylvaparallel ("memory")
## Compiled module that trains and applies a forest on several threads,
## every tree drawing from a random stream seeded from the forest's seed and
## the tree's number.  A forest depends only on the data, the options and
## the seed: the same for any number of threads, and trees trained in
## separate calls merge into exactly the forest of one call.  Tree k
## (1-based, as in @code{trees}) draws from the stream of index t = k - 1:
## an MT19937 whose 624 state words are the high halves of successive
## SplitMix64 outputs, SplitMix64 starting from the state
## @code{seed XOR (t * 0xD1B54A32D192ED03)} (modulo 2^64); the first draw
## after seeding regenerates the whole state (the MT19937 twist) before it
## returns a word.  The stream's rules, in full, are in the section "Rules a
## reimplementation needs" of @file{docs/engine.md}.
##
## Most users call @code{forest_train} and @code{forest_predict}, which
## build these arguments.
##
## "train": @var{x} is double p x n, one column per case; @var{y} int32 n,
## class codes 1..nclass (not read when unsupervised).  @var{options} is a
## struct with exactly these fields: @code{nclass}, @code{cat} (int32 p: 1
## numeric, else the number of categories), @code{ntree}, @code{mtry},
## @code{nodesize}, @code{replace}, @code{sampsize} (int32: one count, or
## one per stratum), @code{strata} (int32 n stratum labels, or empty),
## @code{classwt} (double nclass, or empty), @code{cutoff} (double nclass),
## @code{importance}, @code{localImp}, @code{proximity}, @code{oobProx},
## @code{keepInbag}, @code{unsupervised}, @code{xtest} (double p x m, or
## empty), @code{ytest} (int32 m, or empty), @code{seed} (a whole number in
## 0..2^53, or an int64/uint64 scalar), @code{trees} ([first last], 1-based),
## @code{threads} and @code{trace} (print the error rates every
## @code{trace} trees; 0: quiet; a part prints nothing).  Two fields may be
## added: @code{progress}, a number of seconds: a whole forest then prints
## the trees done, the time elapsed and the time left every tenth of the
## forest once its training is expected to take longer than that (0: from
## the first tenth on); the forest does not depend on it.  And
## @code{pack}, true or false: a whole forest (of "train" or "merge") then
## comes back as "pack" gives it (below), which never holds the trees twice
## in the six padded arrays; a part refuses it (@code{badValue}).
##
## Refused as well: @code{localImp} without @code{importance}
## (@code{badOptions}), @code{ntree} 0, and @code{sampsize} summing to
## less than @code{nodesize} (@code{badValue}).  Each tree grows in a slot
## of @code{2 * fix (sum (sampsize) / nodesize) + 1} nodes at most.
##
## Unsupervised training (@code{unsupervised} true) has two classes whatever
## @code{nclass} holds; @var{y} is not read (pass @code{[]}), @code{cutoff}
## holds two values, @code{classwt} two or none, and @code{strata} must be
## empty.  Cases 1..n are the data (class 1), cases n+1..2n synthetic
## (class 2), drawn anew for every tree from its own stream before its
## sample (synthetic case i takes each variable's value from a real case
## drawn for it), and the cases are presorted again for that tree;
## @code{sampsize} draws from all 2n.  @code{outcl}, @code{counttr} and
## @code{impmat} cover all 2n cases, @code{prox} and @code{inbag} the n
## real ones.
##
## When @code{trees} is [1 ntree], @var{result} holds @code{forest} (the six
## arrays @code{sylvavote} takes, padded to the largest tree),
## @code{classwt}, @code{outcl}, @code{counttr}, @code{errtr},
## @code{countts}, @code{outclts}, @code{errts}, @code{imprt},
## @code{impsd}, @code{impmat}, @code{prox}, @code{proxts} and
## @code{inbag}, with the meaning of the results of the same names of
## @code{sylvafit} (@code{imprt} is its @code{impout}, @code{impsd} its
## @code{impSD}) and their shapes too: a result of a feature that is off
## (importance, casewise importance, proximity, test set, in-bag counts) is
## @code{sylvafit}'s placeholder (1 x 1, or n x 1 for @code{inbag},
## @code{errts} zeros without test labels), and @code{impmat} is cases x p
## holding the casewise importance variable-fastest, as @code{sylvafit}'s.
## @code{countts} is nclass x m, nclass x 1 without a test set.
## Otherwise it is a part: @code{firstTree}, @code{forest}, the per-tree
## sums that "merge" needs (@code{impmat}, @code{prox}, @code{proxts} and
## @code{inbag} among them, shaped as above, @code{inbag} with one column
## per tree of the part) and @code{origin} (int32: the seed, the number of
## trees and digests of the training data and of the options).
##
## "merge": the same @var{x}, @var{y} and @var{options} as the training
## calls, and a cell array of parts that together hold trees 1..ntree;
## returns the result of one "train" call over all trees.  Parts of another
## seed or forest size, trained on other data or with other options, or
## that overlap or leave trees out, are refused with
## @code{sylvaparallel:partsMismatch} naming what differs.  Of the options,
## "merge" does not read @code{trees} (it must still be a valid range) and
## prints nothing for @code{trace}; @code{threads} only sets the threads
## that count the votes again.  Parts trained with other values of these
## three merge all the same.
##
## "predict": @var{forest} as above; @var{x} double p x n; @var{options} a
## struct with @code{nclass}, @code{cat}, @code{cutoff}, @code{threads},
## @code{keepPred}, @code{nodes} and @code{proximity}.  Results: int32 n x 1
## decided classes (largest votes / cutoff, the lowest class among equals,
## 0 without votes), double nclass x n votes, and with the switches int32 n
## x ntree classes and terminal nodes of every tree and the double n x n
## proximity, shaped as @code{sylvavote}'s (0 x ntree for no case).  A
## result whose switch is off is a 0 x 0 array (also @var{nodes} when only
## @code{proximity} is set).  The score of a class is
## its raw vote count divided by its cutoff, not a fraction of the trees.
##
## "pack": keeps of @var{forest} (the struct of "train", or of
## @code{sylvafit}'s forest arrays) only what predicts, in the narrowest
## types; @var{options} is a struct with @code{nclass} and @code{cat}.
## @var{packed} holds @code{nodes} (int32, the node count of each tree),
## @code{variable} (one code per node, tree after tree: the split variable,
## 0 at a leaf; uint8, uint16 or uint32, the narrowest that holds p), the
## code streams @code{code8} (uint8), @code{code16} (uint16) and
## @code{code32} (uint32), @code{splits} (double) and @code{splitcount}
## (int32 p).  Every node has one code, in node order, tree after tree, in
## one of the streams: a leaf its class, in the stream of the narrowest
## type that holds @code{nclass}; a split the 0-based position of its split
## value in its variable's table, in the stream of the narrowest type that
## holds @code{splitcount(v) - 1}.  Variable v's table is the
## @code{splitcount(v)} entries of @code{splits} after those of variables 1
## to v - 1: its distinct split values in increasing order, bit for bit.
## The daughters of a tree's j-th split (1-based, in node order) are nodes
## 2j and 2j + 1, the order in which training creates nodes; a forest whose
## trees are numbered otherwise is refused (@code{badForest}).  "predict"
## takes @var{packed} in place of @var{forest} and gives the same results;
## "unpack" gives back the six arrays, each tree padded to the largest one.
##
## "memory": the bytes of memory a call may still take (MemAvailable plus
## SwapFree of @file{/proc/meminfo}), the figure against which "train" and
## @code{sylvafit} refuse a call whose arrays would not fit
## (@code{tooLarge}); @code{[]} where the system does not tell.
##
## Errors carry the identifier @code{sylvaparallel:<reason>}.  Ctrl-C stops
## a call within a fraction of a second and returns nothing.
## @seealso{forest_train, forest_predict, forest_merge, sylvafit, sylvavote}
## @end deftypefn

%!test
%! ## "progress" prints a line every tenth of the forest once the training
%! ## is expected to take longer than its seconds, and changes nothing else.
%! rand ("seed", 5);
%! x = rand (3, 40);
%! y = int32 (1 + (x(1, :) > 0.5));
%! o = struct ("nclass", 2, "cat", int32 ([1 1 1]), "ntree", 20, "mtry", 1,
%!             "nodesize", 1, "replace", true, "sampsize", int32 (40),
%!             "strata", int32 ([]), "classwt", [], "cutoff", [0.5 0.5],
%!             "importance", false, "localImp", false, "proximity", false,
%!             "oobProx", false, "keepInbag", false, "unsupervised", false,
%!             "xtest", [], "ytest", int32 ([]), "seed", 3, "trees", [1 20],
%!             "threads", 2, "trace", 0);
%! quiet = sylvaparallel ("train", x, y, o);
%! o.progress = 0;
%! text = evalc ("loud = sylvaparallel ('train', x, y, o);");
%! assert (numel (regexp (text, '^\s+(2|4|6|8|10|12|14|16|18|20) of 20 trees\s+[\d.]+ s elapsed, about [\d.]+ s left$',
%!                        "lineanchors", "dotexceptnewline")), 10);
%! assert (isequal (loud, quiet));
%! o.progress = 1e6;
%! assert (isempty (evalc ("sylvaparallel ('train', x, y, o);")));
%! o.pack = true;
%! packed = sylvaparallel ("train", x, y, o);
%! assert (isequal (rmfield (packed, "forest"), rmfield (quiet, "forest")));
%! assert (isequal (packed.forest,
%!                  sylvaparallel ("pack", quiet.forest, struct ("nclass", 2, "cat", o.cat))));
%! o.trees = [1 10];
%! try
%!   sylvaparallel ("train", x, y, o);
%!   error ("a packed part was trained");
%! catch err
%!   assert (err.identifier, "sylvaparallel:badValue");
%! end_try_catch
%! o.trees = [1 20];
%! o.pack = false;
%! o.progress = -1;
%! try
%!   sylvaparallel ("train", x, y, o);
%!   error ("a negative progress was taken");
%! catch err
%!   assert (err.identifier, "sylvaparallel:badValue");
%!   assert (! isempty (strfind (err.message, "options.progress")));
%! end_try_catch
