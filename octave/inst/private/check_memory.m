## Private helper of forest_train: refuses a training that would not fit in
## memory, before it starts.
##
## check_memory (CALLER, PROB, SEED, TREES, THREADS) raises CALLER:tooLarge
## when the results of training trees TREES(1)..TREES(2) of the problem PROB
## would need more memory than is available: the figure the modules check
## their own calls against (sylvaparallel ("memory"), MemAvailable plus
## SwapFree of /proc/meminfo).

## Refuses a training whose results would not fit in the memory available,
## before it starts.  The results other than the trees have known sizes;
## a tree holds at most two nodes per case drawn, and where that bound is
## too large a first tree is grown to measure a tree's size.
function check_memory (caller, prob, seed, trees, threads)
  available = sylvaparallel ("memory");
  if (isempty (available))
    return;
  endif
  s = prob.settings;
  t = prob.test;
  ntrees = trees(2) - trees(1) + 1;
  nclass = numel (prob.classes);
  cases = numel (prob.codes);
  double_bytes = 8;
  int_bytes = 4;
  ## Node arrays: xbestsplit (double), treemap (2 int32), nodestatus,
  ## nodeclass and bestvar (int32).
  node_bytes = double_bytes + 5 * int_bytes;
  ## The trees exist twice at the end of a call: compact in the engine and
  ## padded in the result.
  copies = 2;
  parts = struct ("what", {}, "bytes", {});
  parts(end+1) = struct ("what", "error curves", "bytes",
                         2 * (nclass + 1) * s.ntree * double_bytes);
  parts(end+1) = struct ("what", "votes", "bytes", (cases + t.n) * nclass * double_bytes);
  if (s.proximity)
    parts(end+1) = struct ("what", "proximity", "bytes",
                           copies * (prob.n ^ 2 + t.n * (t.n + prob.n)) * double_bytes);
  endif
  if (s.keep_inbag)
    parts(end+1) = struct ("what", "in-bag matrix", "bytes", copies * prob.n * s.ntree * int_bytes);
  endif
  if (s.local_imp)
    parts(end+1) = struct ("what", "casewise importance", "bytes",
                           copies * prob.p * cases * double_bytes);
  endif
  if (sum ([parts.bytes]) > available)
    refuse_size (caller, parts, available);
  endif
  largest_tree = 2 * min (sum (s.sampsize), cases) + 1;
  forest_bytes = copies * ntrees * largest_tree * node_bytes;
  if (sum ([parts.bytes]) + forest_bytes > available)
    ## Grow the first tree alone (a tree does not depend on the size of its
    ## forest) and allow the trees half as many nodes again.
    margin = 1.5;
    o = parallel_options (prob, seed, [trees(1) trees(1)], threads);
    o.ntree = trees(1);
    o.importance = false;
    o.localImp = false;
    o.proximity = false;
    o.oobProx = false;
    o.keepInbag = false;
    probe = sylvaparallel ("train", prob.x, prob.codes(1:prob.n), o);
    forest_bytes = copies * ntrees * margin * double (probe.forest.ndbigtree(end)) * node_bytes;
  endif
  parts(end+1) = struct ("what", sprintf ("%d trees", ntrees), "bytes", forest_bytes);
  if (sum ([parts.bytes]) > available)
    refuse_size (caller, parts, available);
  endif
endfunction

function refuse_size (caller, parts, available)
  [~, largest] = max ([parts.bytes]);
  error ([caller ":tooLarge"],
         "%s: this training needs about %s of memory (%s for the %s), more than the %s available",
         caller, byte_text (sum ([parts.bytes])), byte_text (parts(largest).bytes),
         parts(largest).what, byte_text (available));
endfunction

function text = byte_text (bytes)
  gigabyte = 2^30;
  megabyte = 2^20;
  if (bytes >= gigabyte)
    text = sprintf ("%.1f GB", bytes / gigabyte);
  else
    text = sprintf ("%.1f MB", bytes / megabyte);
  endif
endfunction
