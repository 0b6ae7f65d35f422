## thread_speedup (MEX_DIRS, RUNS): wall time of sylvaparallel ("train") on
## the training part of letter (13998 cases x 16 variables, 26 classes), 500
## trees, default options, on each thread count of THREADS (default 1 and
## 2), for each folder of built modules in the cell MEX_DIRS (for example an
## engine before and after a change), RUNS times each, the builds and thread
## counts interleaved. Prints the median seconds and the speed-up over the
## first thread count of each build, and checks that every build and thread
## count grows the same forest.
##   octave-cli --eval "addpath bench/engine; thread_speedup ({'old/mex', 'build/mex'}, 3)"
##   octave-cli --eval "addpath bench/engine; thread_speedup ({'build/mex'}, 3, [1 2 4 8 15])"
function thread_speedup (mex_dirs, runs = 3, threads = [1 2])
  stem = fullfile (fileparts (mfilename ("fullpath")), "..", "data", "mlbench_LetterRecognition");
  data = dlmread ([stem ".csv"], ",", 1, 0);
  test_rows = dlmread ([stem ".test.txt"]);
  data(test_rows, :) = [];
  x = data(:, 1:end-1)';
  y = int32 (data(:, end));
  [p, n] = size (x);
  nclass = double (max (y));
  o = struct ("nclass", nclass, "cat", int32 (ones (p, 1)), "ntree", 500,
              "mtry", floor (sqrt (p)), "nodesize", 1, "replace", true,
              "sampsize", int32 (n), "strata", int32 ([]), "classwt", [],
              "cutoff", ones (nclass, 1) / nclass, "importance", false,
              "localImp", false, "proximity", false, "oobProx", false,
              "keepInbag", false, "unsupervised", false, "xtest", [],
              "ytest", int32 ([]), "seed", 1, "trees", [1 500], "threads", 1,
              "trace", 0);
  load_before = strtrim (fileread ("/proc/loadavg"));
  seconds = zeros (numel (mex_dirs), numel (threads), runs);
  forests = cell (1, numel (mex_dirs));
  for run = 1:runs
    for b = 1:numel (mex_dirs)
      addpath (mex_dirs{b});
      for t = 1:numel (threads)
        o.threads = threads(t);
        tic;
        r = sylvaparallel ("train", x, y, o);
        seconds(b, t, run) = toc;
        if (isempty (forests{b}))
          forests{b} = r.forest;
        elseif (! isequal (r.forest, forests{b}))
          error ("thread_speedup: %d threads grow another forest", threads(t));
        endif
      endfor
      clear sylvaparallel;
      rmpath (mex_dirs{b});
    endfor
  endfor
  printf ("letter, 500 trees, median of %d runs (load average before: %s, after: %s)\n",
          runs, load_before, strtrim (fileread ("/proc/loadavg")));
  for b = 1:numel (mex_dirs)
    m = median (seconds(b, :, :), 3);
    printf ("%s\n", mex_dirs{b});
    for t = 1:numel (threads)
      printf ("  %3d threads %7.3f s  speed-up %5.2f\n", threads(t), m(t), m(1) / m(t));
    endfor
  endfor
  for b = 2:numel (mex_dirs)
    if (! isequal (forests{b}, forests{1}))
      error ("thread_speedup: %s grows another forest than %s", mex_dirs{b}, mex_dirs{1});
    endif
  endfor
endfunction
