## -*- texinfo -*-
## @deftypefn {} {@var{fused} =} sylva_majority_vote (@var{labelmaps}, @var{labels})
## Majority-vote fusion of atlas label maps (the cell @var{labelmaps} of
## arrays of one size, in one grid): each voxel gets the element of
## @var{labels}, or 0 for everything else, that the most maps carry there.
## A tie goes to the candidate listed first in @var{labels}, and 0 comes
## last.  This is the plain multi-atlas baseline against which a learned
## segmentation is measured.
## @seealso{sylva_atlas_prior, sylva_segment}
## @end deftypefn

## Plain multi-atlas label fusion by majority vote.
function fused = sylva_majority_vote (labelmaps, labels)
  if (nargin != 2)
    print_usage ();
  endif
  prior = sylva_atlas_prior (labelmaps, labels);
  shape = size (labelmaps{1});
  ## Whole vote counts, so that ties are exact.
  votes = round (numel (labelmaps) * reshape (prior, prod (shape), numel (labels)));
  votes(:, end+1) = numel (labelmaps) - sum (votes, 2);
  ## max returns the first of tied columns.
  [~, winner] = max (votes, [], 2);
  candidates = [labels(:)', 0];
  fused = reshape (candidates(winner), shape);
endfunction

%!test
%! a = [1 2 0; 2 0 0];
%! b = [1 1 0; 2 2 1];
%! c = [0 1 2; 2 2 2];
%! assert (sylva_majority_vote ({a, b, c}, [1 2]), [1 1 0; 2 2 1]);
%! ## Ties: the first of LABELS, then 0 last; labels not listed count as 0.
%! assert (sylva_majority_vote ({[1 2 7], [2 0 7]}, [2 1]), [2 2 0]);
%! assert (sylva_majority_vote ({[1 0], [0 0]}, 1), [1 0]);
