% One benchmark run of our forest through its two Octave modules, called
% directly (23 and 17 arguments). Reads a prepared dataset folder (see
% peers.py), times the sylvafit and sylvavote calls, and prints one RESULT
% line with fit and predict seconds, the training call's peak memory above
% the resident size before it, and the OOB and test error.
%
%   octave-cli --no-gui -q bench/peers/fit_ours.m MEXDIR DATADIR NTREE MTRY NODESIZE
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

args = argv ();
addpath (args{1});
dir = args{2};
ntree = str2double (args{3});
mtry = str2double (args{4});
nodesize = str2double (args{5});

meta = strsplit (strtrim (fileread (fullfile (dir, "meta.txt"))));
p = str2double (meta{1}); nclass = str2double (meta{2});
cat = int32 (cellfun (@str2double, meta(5:end)))(:);
[x, y] = read_part (dir, "train", p);
[xts, yts] = read_part (dir, "test", p);
n = columns (x);

options = int32 ([0 0 0 0 0 0 1 1 0 0]);  % keep_forest, sampling with replacement
classwt = ones (nclass, 1);
cutoff = ones (nclass, 1) / nclass;
maxcat = int32 (max (cat));

before = status_kib ("VmRSS");
reset_peak ();
tic;
[nrnodes, ntree_out, xbestsplit, ~, cutoff_out, treemap, nodestatus, nodeclass, bestvar, ...
 ndbigtree, ~, ~, ~, ~, ~, ~, ~, errtr] = ...
  sylvafit (x, y, nclass, ntree, mtry, cat, maxcat, int32 (n), ones (n, 1, "int32"), options,
            int32 (0), classwt, cutoff, int32 (nodesize), int32 (n), n, p, n, 0,
            zeros (p, 1), int32 (1), 0, 0);
fit_s = toc;
fit_peak_mib = (status_kib ("VmHWM") - before) / 1024;

tic;
jet = sylvavote (xts, nrnodes, ntree_out, xbestsplit, 0, cutoff_out, treemap, nodestatus,
                 nodeclass, bestvar, ndbigtree, nclass, 0, 0, 0, cat, double (maxcat));
predict_s = toc;

printf ("RESULT fit_s=%.6f predict_s=%.6f fit_peak_mib=%.1f oob_error=%.6f test_error=%.6f\n",
        fit_s, predict_s, fit_peak_mib, errtr(1, end), mean (jet(:) != yts(:)));
