## Private helper of the sylva package: the one place that knows the
## positions of the switches in sylvafit's Options vector (argument 10).
## The module tests (tests/modules) use it too.
##
## OPTIONS = module_options (NAME, VALUE, ...) returns the Options vector,
## int32, 1 x 10: each named switch set to its VALUE, every other one 0.
## K = module_options (NAME) returns the 1-based position of one switch;
## with a cell array of names, their positions in that order.
## Names: addclass, importance, local_imp, proximity, oobprox, trace,
## keep_forest, replace, stratify, keep_inbag. Any other name raises
## module_options:badName.

function result = module_options (varargin)
  names = {"addclass", "importance", "local_imp", "proximity", "oobprox", ...
           "trace", "keep_forest", "replace", "stratify", "keep_inbag"};
  if (nargin == 1)
    result = positions (names, cellstr (varargin{1}));
    return;
  endif
  if (mod (nargin, 2) != 0)
    error ("module_options:badName", "module_options: switches come as name/value pairs");
  endif
  result = zeros (1, numel (names), "int32");
  for i = 1:2:nargin
    result(positions (names, varargin(i))) = varargin{i + 1};
  endfor
endfunction

function k = positions (names, wanted)
  [found, k] = ismember (wanted, names);
  if (! all (found))
    error ("module_options:badName", "module_options: no switch named '%s'",
           wanted{find (! found, 1)});
  endif
endfunction
