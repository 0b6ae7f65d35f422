## -*- texinfo -*-
## @deftypefn  {} {@var{shift} =} sylva_align_translation (@var{fixed}, @var{moving}, @var{limit})
## @deftypefnx {} {[@var{shift}, @var{aligned}] =} sylva_align_translation (@dots{})
## Find the whole-voxel translation that best aligns the image
## @var{moving} to the image @var{fixed} (arrays of one size, 2-D or 3-D):
## the @var{shift} (one number per axis, each within @var{limit}, a scalar
## or one value per axis) that maximises the correlation of
## @var{fixed}(x) with @var{moving}(x - @var{shift}).  The images are
## compared after @code{sylva_intensity_normalize} without its bias step,
## so a gain or gamma change between them does not matter.
##
## @var{aligned} is @var{moving} moved by @var{shift}, with the voxels
## moved in from outside set to 0; @code{sylva_shift_volume} moves other
## volumes (label maps) the same way.
## @seealso{sylva_shift_volume, sylva_segment}
## @end deftypefn

## Whole-voxel translation search by cross-correlation, computed with FFTs
## over zero-padded arrays so that no shift wraps around.
function [shift, aligned] = sylva_align_translation (fixed, moving, limit)
  if (nargin != 3)
    print_usage ();
  endif
  caller = "sylva_align_translation";
  if (! isnumeric (fixed) || ! isnumeric (moving) || ! isequal (size (fixed), size (moving))
      || ndims (fixed) > 3 || isempty (fixed))
    error ([caller ":badArgument"], "%s: FIXED and MOVING must be arrays of one size", caller);
  endif
  shape = size (fixed);
  limit = check_count (caller, "limit", limit, 0)';
  if (isscalar (limit))
    limit = repmat (limit, 1, numel (shape));
  elseif (numel (limit) != numel (shape))
    error ([caller ":badArgument"], "%s: LIMIT must hold 1 or %d values", caller, numel (shape));
  endif
  limit = min (limit, shape - 1);
  a = sylva_intensity_normalize (fixed, "bias", false);
  b = sylva_intensity_normalize (moving, "bias", false);
  a -= mean (a(:));
  b -= mean (b(:));
  padded = shape + limit;
  ## FFTW's plans for several threads make transforms of some sizes (133,
  ## 135 voxels along an axis) a hundred times slower than one thread does
  ## on a many-core machine, and one thread takes a tenth of a second for a
  ## whole volume: the transforms run on one thread.
  threads = fftw ("threads");
  fftw ("threads", 1);
  restore_threads = onCleanup (@() fftw ("threads", threads));
  ## Entry d + 1 (negative d from the end) holds sum_x a(x) b(x - d).
  correlation = real (ifftn (fftn (a, padded) .* conj (fftn (b, padded))));
  clear restore_threads;
  offsets = cell (1, numel (shape));
  for axis = 1:numel (shape)
    offsets{axis} = -limit(axis):limit(axis);
  endfor
  grids = cell (1, numel (shape));
  [grids{:}] = ndgrid (offsets{:});
  index = cell (1, numel (shape));
  for axis = 1:numel (shape)
    index{axis} = mod (grids{axis}(:), padded(axis)) + 1;
  endfor
  values = correlation(sub2ind (padded, index{:}));
  ## The smallest shift among equal correlations.
  distance = sum (cell2mat (cellfun (@(g) abs (g(:)), grids, "UniformOutput", false)), 2);
  [~, order] = sortrows ([-values, distance]);
  shift = cellfun (@(g) g(order(1)), grids);
  if (nargout > 1)
    aligned = sylva_shift_volume (moving, shift);
  endif
endfunction

%!test
%! ## Known shifts of a smooth random volume are found, within the limit,
%! ## whatever the gain and gamma of the moved copy.
%! randn ("state", 2);
%! base = convn (randn (40, 36, 20), ones (3, 3, 3), "same");
%! base = exp (base / 10);
%! ## The transforms run on one FFTW thread; the caller's setting is kept.
%! threads = fftw ("threads");
%! fftw ("threads", 3);
%! restore = onCleanup (@() fftw ("threads", threads));
%! for shift = {[3 -2 1], [0 0 0], [-4 4 -2]}
%!   moved = sylva_shift_volume (base, shift{1});
%!   [found, aligned] = sylva_align_translation (moved, 2 * base .^ 1.1, [4 4 2]);
%!   assert (found, shift{1});
%!   inner = moved(6:35, 6:31, 4:17);
%!   assert (aligned(6:35, 6:31, 4:17), 2 * inner .^ 1.1, 1e-9);
%!   assert (fftw ("threads"), 3);
%! endfor

%!error <one size> sylva_align_translation (ones (3, 3, 3), ones (3, 3, 2), 1)
%!error <LIMIT must hold> sylva_align_translation (ones (3, 3, 3), ones (3, 3, 3), [1 1])
