## [X, y, cat, nclass] = load_dataset (name)
## Reads tests/data/<name>.csv (header line, one case per row, class code in
## the last column) and its JSON sidecar. X is p x n (one column per case),
## y int32 n x 1, cat int32 p x 1.
function [X, y, cat, nclass] = load_dataset (name)
  folder = getenv ("SYLVA_TEST_DATA");
  data = dlmread (fullfile (folder, [name ".csv"]), ",", 1, 0);
  info = jsondecode (fileread (fullfile (folder, [name ".json"])));
  X = data(:, 1:end-1)';
  y = int32 (data(:, end));
  cat = int32 (info.cat(:));
  nclass = info.K;
endfunction
