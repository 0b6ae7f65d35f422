% One benchmark run of our forest on a prepared dataset folder (see
% peers.py). With THREADS, the parallel seeded module sylvaparallel trains on
% that many threads and predicts on as many; without it, the exact modules
% sylvafit and sylvavote (one thread) run, called directly. Prints one RESULT
% line with fit and predict seconds, the training call's peak memory above
% the resident size before it, the OOB and test error, and the size of the
% forest in memory and saved with save -v7 (compressed).
%
% With "pack" after THREADS the training returns the forest packed (options.pack), prediction runs
% with the packed forest, and the unpacked forest is checked to predict the same.
%
%   octave-cli --no-gui -q bench/peers/fit_ours.m MEXDIR DATADIR NTREE MTRY NODESIZE [THREADS [pack]]
1;

function [x, y] = read_part (dir, part, p)
  fid = fopen (fullfile (dir, ["x" part ".f64"]), "r");
  x = fread (fid, [p, Inf], "double=>double");  % one column per case
  fclose (fid);
  fid = fopen (fullfile (dir, ["y" part ".i32"]), "r");
  y = fread (fid, Inf, "int32=>int32");
  fclose (fid);
end

function kib = status_kib (key)
  text = fileread ("/proc/self/status");
  tok = regexp (text, [key ":\\s+(\\d+)"], "tokens", "once");
  kib = str2double (tok{1});
end

function reset_peak ()
  fid = fopen ("/proc/self/clear_refs", "w");
  fprintf (fid, "5");
  fclose (fid);
end

function mib = saved_mib (format, forest)
  file = [tempname() ".bin"];
  save (format{:}, file, "forest");
  mib = stat (file).size / 2^20;
  delete (file);
end

function [memory_mib, disk_mib] = forest_size (forest)
  info = whos ("forest");
  memory_mib = info.bytes / 2^20;
  disk_mib = saved_mib ({"-v7"}, forest);
end

args = argv ();
addpath (args{1});
dir = args{2};
ntree = str2double (args{3});
mtry = str2double (args{4});
nodesize = str2double (args{5});
parallel = numel (args) >= 6;
pack = numel (args) >= 7 && strcmp (args{7}, "pack");

meta = strsplit (strtrim (fileread (fullfile (dir, "meta.txt"))));
p = str2double (meta{1}); nclass = str2double (meta{2});
cat = int32 (cellfun (@str2double, meta(5:end)))(:);
[x, y] = read_part (dir, "train", p);
[xts, yts] = read_part (dir, "test", p);
n = columns (x);
cutoff = ones (nclass, 1) / nclass;
maxcat = int32 (max (cat));

before = status_kib ("VmRSS");
reset_peak ();
if (parallel)
  threads = str2double (args{6});
  options = struct ("nclass", nclass, "cat", cat, "ntree", ntree, "mtry", mtry,
                    "nodesize", nodesize, "replace", true, "sampsize", int32 (n),
                    "strata", int32 ([]), "classwt", [], "cutoff", cutoff,
                    "importance", false, "localImp", false, "proximity", false,
                    "oobProx", false, "keepInbag", false, "unsupervised", false,
                    "xtest", [], "ytest", int32 ([]), "seed", 20261216,
                    "trees", [1 ntree], "threads", threads, "trace", 0, "pack", pack);
  tic;
  result = sylvaparallel ("train", x, y, options);
  fit_s = toc;
  fit_peak_mib = (status_kib ("VmHWM") - before) / 1024;
  forest = result.forest;
  oob_error = result.errtr(1, end);
  clear result;
  voting = struct ("nclass", nclass, "cat", cat, "cutoff", cutoff, "threads", threads,
                   "keepPred", false, "nodes", false, "proximity", false);
  tic;
  [jet, votes] = sylvaparallel ("predict", forest, xts, voting);
  predict_s = toc;
  shape = struct ("nclass", nclass, "cat", cat);
  if (pack)
    packed = forest;
    [packed_jet, packed_votes] = sylvaparallel ("predict", sylvaparallel ("unpack", forest, shape),
                                                xts, voting);
  else
    packed = sylvaparallel ("pack", forest, shape);
    [packed_jet, packed_votes] = sylvaparallel ("predict", packed, xts, voting);
  end
  if (! isequal (packed_jet, jet) || ! isequal (packed_votes, votes))
    error ("the packed forest predicts otherwise");
  end
  packed_info = whos ("packed");
  clear packed_jet packed_votes votes;
  packed_sizes = sprintf (" packed_mib=%.3f packed_binary_mib=%.3f packed_zip_mib=%.3f",
                          packed_info.bytes / 2^20, saved_mib ({"-binary"}, packed),
                          saved_mib ({"-binary", "-zip"}, packed));
else
  options = int32 ([0 0 0 0 0 0 1 1 0 0]);  % keep_forest, sampling with replacement
  tic;
  [nrnodes, ntree_out, xbestsplit, ~, cutoff_out, treemap, nodestatus, nodeclass, bestvar, ...
   ndbigtree, ~, ~, ~, ~, ~, ~, ~, errtr] = ...
    sylvafit (x, y, nclass, ntree, mtry, cat, maxcat, int32 (n), ones (n, 1, "int32"), options,
              int32 (0), ones (nclass, 1), cutoff, int32 (nodesize), int32 (n), n, p, n, 0,
              zeros (p, 1), int32 (1), 0, 0);
  fit_s = toc;
  fit_peak_mib = (status_kib ("VmHWM") - before) / 1024;
  oob_error = errtr(1, end);
  forest = struct ("xbestsplit", xbestsplit, "treemap", treemap, "nodestatus", nodestatus,
                   "nodeclass", nodeclass, "bestvar", bestvar, "ndbigtree", ndbigtree);
  tic;
  jet = sylvavote (xts, nrnodes, ntree_out, xbestsplit, 0, cutoff_out, treemap, nodestatus,
                   nodeclass, bestvar, ndbigtree, nclass, 0, 0, 0, cat, double (maxcat));
  predict_s = toc;
  packed_sizes = "";
end
[model_mib, model_disk_mib] = forest_size (forest);

printf (["RESULT fit_s=%.6f predict_s=%.6f fit_peak_mib=%.1f oob_error=%.6f test_error=%.6f " ...
         "model_mib=%.3f model_disk_mib=%.3f%s\n"],
        fit_s, predict_s, fit_peak_mib, oob_error, mean (jet(:) != yts(:)), model_mib,
        model_disk_mib, packed_sizes);
