## -*- texinfo -*-
## @deftypefn {} {@var{moved} =} sylva_shift_volume (@var{vol}, @var{shift})
## Move the array @var{vol} by whole voxels: @code{@var{moved}(x)} is
## @code{@var{vol}(x - @var{shift})} (one shift per axis), and voxels moved
## in from outside the array are 0.  The class of @var{vol} is kept.
## @seealso{sylva_align_translation}
## @end deftypefn

## Whole-voxel translation of an array, zero outside.
function moved = sylva_shift_volume (vol, shift)
  if (nargin != 2)
    print_usage ();
  endif
  shape = size (vol);
  if (! isnumeric (shift) || numel (shift) != numel (shape) || any (fix (shift) != shift))
    error ("sylva_shift_volume:badArgument",
           "sylva_shift_volume: SHIFT must hold one whole number per axis of VOL");
  endif
  moved = zeros (shape, class (vol));
  target = cell (1, numel (shape));
  source = cell (1, numel (shape));
  for axis = 1:numel (shape)
    target{axis} = max (1, 1 + shift(axis)):min (shape(axis), shape(axis) + shift(axis));
    source{axis} = target{axis} - shift(axis);
  endfor
  moved(target{:}) = vol(source{:});
endfunction

%!test
%! v = reshape (1:24, 2, 3, 4);
%! m = sylva_shift_volume (v, [1 -1 0]);
%! assert (m(2, 1:2, :), v(1, 2:3, :));
%! assert (m(1, :, :), zeros (1, 3, 4));
%! assert (m(:, 3, :), zeros (2, 1, 4));
%! assert (sylva_shift_volume (uint8 (v), [0 0 0]), uint8 (v));
%! assert (sylva_shift_volume (v, [5 0 0]), zeros (2, 3, 4));

%!error <one whole number per axis> sylva_shift_volume (ones (2, 2), [1 1 1])
%!error <one whole number per axis> sylva_shift_volume (ones (2, 2), [0.5 1])
