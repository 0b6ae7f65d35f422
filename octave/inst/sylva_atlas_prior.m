## -*- texinfo -*-
## @deftypefn {} {@var{prior} =} sylva_atlas_prior (@var{labelmaps}, @var{labels})
## The atlas prior of each label: for every voxel, the share of the label
## maps in the cell @var{labelmaps} (arrays of one size, in one grid, such
## as the crops of the selected subjects) that carry that label there.
##
## @var{prior} has the size of the maps with one more axis, one slice per
## element of @var{labels}: @code{@var{prior}(:, :, :, n)} is the share of
## maps with label @code{@var{labels}(n)} at each voxel, between 0 and 1.
## @seealso{sylva_majority_vote, sylva_voxel_features, sylva_segment}
## @end deftypefn

## Per-label share of the atlas label maps at each voxel.
function prior = sylva_atlas_prior (labelmaps, labels)
  if (nargin != 2)
    print_usage ();
  endif
  caller = "sylva_atlas_prior";
  if (! iscell (labelmaps) || isempty (labelmaps)
      || ! all (cellfun (@(m) isnumeric (m) || islogical (m), labelmaps)))
    error ([caller ":badArgument"], "%s: LABELMAPS must be a non-empty cell of arrays", caller);
  endif
  shape = size (labelmaps{1});
  if (! all (cellfun (@(m) isequal (size (m), shape), labelmaps)))
    error ([caller ":badArgument"], "%s: the label maps must have one size", caller);
  endif
  if (! isnumeric (labels) || isempty (labels))
    error ([caller ":badArgument"], "%s: LABELS must be a non-empty numeric vector", caller);
  endif
  slices = cell (1, numel (labels));
  for n = 1:numel (labels)
    count = zeros (shape);
    for m = 1:numel (labelmaps)
      count += double (labelmaps{m}) == labels(n);
    endfor
    slices{n} = count / numel (labelmaps);
  endfor
  prior = cat (numel (shape) + 1, slices{:});
endfunction

%!test
%! a = [1 2; 2 0];
%! b = [1 1; 2 2];
%! c = [0 1; 2 2];
%! p = sylva_atlas_prior ({a, b, c}, [1 2]);
%! assert (size (p), [2 2 2]);
%! assert (p(:, :, 1), [2 2; 0 0] / 3, 1e-12);
%! assert (p(:, :, 2), [0 1; 3 2] / 3, 1e-12);
%! ## 3-D maps give a 4-D prior; a label no map carries gives zeros.
%! q = sylva_atlas_prior ({ones(2, 3, 4), 2 * ones(2, 3, 4)}, [2 5]);
%! assert (size (q), [2 3 4 2]);
%! assert (q(:, :, :, 1), 0.5 * ones (2, 3, 4));
%! assert (q(:, :, :, 2), zeros (2, 3, 4));

%!error <one size> sylva_atlas_prior ({ones(2), ones(3)}, 1)
%!error <non-empty cell> sylva_atlas_prior ({}, 1)
%!error <LABELS> sylva_atlas_prior ({ones(2)}, [])
