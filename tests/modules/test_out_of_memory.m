## Running out of memory inside a module call: with the process's address
## space capped a little above what Octave already holds, a call of each
## module whose working memory does not fit must raise the module's own
## "<module>:outOfMemory", assign nothing, give back what it had taken, and
## leave Octave running: once the cap is lifted the same module answers a
## normal call. The cap is set on this very process with prlimit, after the
## inputs are made, so that only the module's own allocations meet it.
1;

function kb = address_space_kb ()
  status = fileread ("/proc/self/status");
  kb = str2double (regexp (status, 'VmSize:\s*(\d+)', "tokens", "once"){1});
endfunction

## Caps the address space (soft limit) at `mb` MiB above the present size,
## or lifts the cap when mb is Inf.
function cap_address_space (mb)
  if (isinf (mb))
    limit = "unlimited";
  else
    limit = sprintf ("%d", (address_space_kb () + mb * 1024) * 1024);
  endif
  [status, text] = system (sprintf ("prlimit --pid %d --as=%s:", getpid (), limit));
  if (status != 0)
    error ("test_out_of_memory: prlimit failed: %s", text);
  endif
endfunction

## Calls module(args{:}) under a cap of `mb` MiB and checks the outcome.
function expect_out_of_memory (module, args, mb)
  untouched = 42;
  before = address_space_kb ();
  cap_address_space (mb);
  try
    untouched = feval (module, args{:});
    outcome = "ran";
  catch err
    outcome = err.identifier;
  end_try_catch
  cap_address_space (Inf);
  grown_mb = (address_space_kb () - before) / 1024;
  assert (outcome, [module ":outOfMemory"]);
  assert (untouched, 42);
  assert (grown_mb < 16, "%s kept %.0f MiB after failing", module, grown_mb);
endfunction

## A forest of one tree in heap order: nodes 1..s split on the categorical
## variable 1 (node k has daughters 2k and 2k + 1), nodes s + 1..2s + 1 are
## leaves of class 1 or 2. Returns the sylvavote arguments for cases x.
function args = heap_forest_arguments (x, s)
  nodes = 2 * s + 1;
  internal = (1:nodes)' <= s;
  treemap = zeros (2, nodes, "int32");
  treemap(:, internal) = int32 ([2 * (1:s); 2 * (1:s) + 1]);
  xbestsplit = double (internal);  # category 1 goes left
  nodestatus = int32 (internal - ! internal);
  nodeclass = int32 (! internal) .* int32 (1 + mod ((1:nodes)', 2));
  bestvar = int32 (internal);
  args = {x, nodes, 1, xbestsplit, 0, [0.5; 0.5], treemap(:), nodestatus, ...
          nodeclass, bestvar, int32(nodes), 2, 0, 0, 0, int32(32), 32};
endfunction

## sylvafit: 100 variables of 100,000 cases (80 MB) need presorted tables
## of 40 MB each; a tree of 10 draws keeps every result small.
rand ("seed", 7);
p = 100;
n = 100000;
x = rand (p, n);
y = int32 (1 + (x(1, :)' > 0.5));
fit = with_args (fit_arguments (x, y, 2), 4, 1, 8, int32(10), 15, int32(10));
expect_out_of_memory ("sylvafit", fit, 100);
small_fit = with_args (fit_arguments (x(:, 1:200), y(1:200), 2), 4, 1);
trained = cell (1, 22);
[trained{:}] = sylvafit (small_fit{:});
assert (trained{1} > 1, "sylvafit answers once the cap is lifted");

## sylvavote: a tree of 3,000,001 nodes on a variable of 32 categories
## needs a category table of 384 MB to descend.
x = ones (1, 1);
vote = heap_forest_arguments (x, 1500000);
expect_out_of_memory ("sylvavote", vote, 100);
small_vote = heap_forest_arguments (x, 3);
[jet, ~, countts] = sylvavote (small_vote{:});
## Category 1 goes left at every split: 1 -> 2 -> 4, a leaf of class 1.
assert (jet == 1 && isequal (countts, [1; 0]), "sylvavote answers once the cap is lifted");

## sylvaparallel: twice as many cases as for sylvafit, since its presorted
## tables (80 MB each here) are all it needs up front.
x = rand (p, 2 * n);
y = int32 (1 + (x(1, :)' > 0.5));
options = struct ("nclass", 2, "cat", ones (p, 1, "int32"), "ntree", 1, "mtry", 10,
                  "nodesize", 1, "replace", true, "sampsize", int32 (10),
                  "strata", int32 ([]), "classwt", [], "cutoff", [0.5; 0.5],
                  "importance", false, "localImp", false, "proximity", false,
                  "oobProx", false, "keepInbag", false, "unsupervised", false,
                  "xtest", [], "ytest", int32 ([]), "seed", 1, "trees", [1 1],
                  "threads", 1, "trace", 0);
expect_out_of_memory ("sylvaparallel", {"train", x, y, options}, 100);
small = sylvaparallel ("train", x(:, 1:200), y(1:200),
                       setfield (options, "sampsize", int32 (200)));
assert (numel (small.outcl) == 200, "sylvaparallel answers once the cap is lifted");
disp ("test_out_of_memory: ok");
