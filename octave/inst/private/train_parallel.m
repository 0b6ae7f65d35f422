## Private helper of forest_train: the whole forest from the scalable
## module, with its progress printed when asked for.
##
## R = train_parallel (PROB, SEED, THREADS, PACK) trains with sylvaparallel
## on the checked problem PROB and returns the results forest_train stores,
## the forest packed when PACK is true.

## The whole forest in one module call, or with "trace"/"verbose" in
## chunks of trees that print the progress and merge into the same forest.
function r = train_parallel (prob, seed, threads, pack)
  s = prob.settings;
  ntree = s.ntree;
  y = prob.codes(1:prob.n);
  o = parallel_options (prob, seed, [1 ntree], threads);
  whole = o;
  whole.pack = pack;
  if (s.trace == 0 && ! s.verbose)
    if (s.verbose_when_slow)
      ## The module prints the progress once the forest is expected to take
      ## longer than this many seconds.
      whole.progress = 10;
    endif
    r = sylvaparallel ("train", prob.x, y, whole);
    return;
  endif
  chunks_when_verbose = 10;
  if (s.trace > 0)
    chunk = s.trace;
  else
    chunk = ceil (ntree / chunks_when_verbose);
  endif
  printf ("forest_train: %d trees on %d cases x %d variables, classes %s; %d threads, seed %d\n",
          ntree, prob.n, prob.p, strjoin (class_text (prob.classes), ", "), threads, seed);
  started = tic ();
  parts = {};
  for first = 1:chunk:ntree
    last = min (first + chunk - 1, ntree);
    o.trees = [first last];
    if (first == 1 && last == ntree)
      r = sylvaparallel ("train", prob.x, y, whole);
    else
      parts{end+1} = sylvaparallel ("train", prob.x, y, o);
    endif
    elapsed = toc (started);
    printf ("  %6d of %d trees  %8.1f s elapsed, about %.1f s left\n",
            last, ntree, elapsed, elapsed / last * (ntree - last));
    fflush (stdout);
  endfor
  if (! isempty (parts))
    r = sylvaparallel ("merge", prob.x, y, whole, parts);
  endif
  if (s.trace > 0)
    print_error_table (prob, r, s.trace);
  endif
  printf ("  done in %.1f s\n", toc (started));
endfunction

## Out-of-bag (and labelled test set) error rates in percent every `step`
## trees, one column per class, headed by the class names.
function print_error_table (prob, r, step)
  names = class_text (prob.classes);
  labelled_test = prob.test.available && prob.test.labelled;
  printf ("  trees      OOB%s", sprintf (" %8s", names{:}));
  if (labelled_test)
    printf (" |    test%s", sprintf (" %8s", names{:}));
  endif
  printf ("\n");
  for t = step:step:columns (r.errtr)
    printf ("  %5d: %7.2f%%%s", t, 100 * r.errtr(1, t), sprintf (" %7.2f%%", 100 * r.errtr(2:end, t)));
    if (labelled_test)
      printf (" | %6.2f%%%s", 100 * r.errts(1, t), sprintf (" %7.2f%%", 100 * r.errts(2:end, t)));
    endif
    printf ("\n");
  endfor
endfunction
