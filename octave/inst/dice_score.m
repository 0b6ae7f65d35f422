## -*- texinfo -*-
## @deftypefn  {} {@var{d} =} dice_score (@var{A}, @var{B}, @var{labels})
## Return the Dice coefficient 2 |A = l and B = l| / (|A = l| + |B = l|) of
## the label maps @var{A} and @var{B} (same size) for each value l in
## @var{labels}; @var{d} has the shape of @var{labels}.  A label absent
## from both maps gives NaN.
## @seealso{sylva_segmentation_demo}
## @end deftypefn

## Dice overlap of two label maps, per label.
function d = dice_score (A, B, labels)
  if (nargin != 3)
    print_usage ();
  endif
  if (! isequal (size (A), size (B)))
    error ("dice_score:sizeMismatch", "dice_score: A and B must have the same size");
  endif
  d = zeros (size (labels));
  for n = 1:numel (labels)
    in_a = A(:) == labels(n);
    in_b = B(:) == labels(n);
    d(n) = 2 * nnz (in_a & in_b) / (nnz (in_a) + nnz (in_b));
  endfor
endfunction

%!test
%! A = [1 1 2 2; 0 0 3 3];
%! B = [1 2 2 2; 0 0 3 0];
%! ## label 1: 2*1/(2+1); label 2: 2*2/(2+3); label 3: 2*1/(2+1); 0: 2*2/(2+3).
%! assert (dice_score (A, B, [1 2 3 0]), [2/3 4/5 2/3 4/5], 1e-12);
%! assert (dice_score (A, A, [0; 1; 2; 3]), ones (4, 1));
%! assert (isnan (dice_score (A, B, 7)));
%! assert (dice_score (A, 5 * ones (2, 4), 1), 0);

%!error <same size> dice_score (ones (2), ones (3), 1)
