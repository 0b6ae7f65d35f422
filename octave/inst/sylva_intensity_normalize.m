## -*- texinfo -*-
## @deftypefn  {} {@var{norm} =} sylva_intensity_normalize (@var{vol})
## @deftypefnx {} {[@var{norm}, @var{bias}] =} sylva_intensity_normalize (@var{vol}, @var{name}, @var{value}, @dots{})
## Map the intensities of one subject's image (2-D or 3-D, typically the
## crop of the atlas box) onto a common scale, so that subjects scanned with
## a different gain, gamma or smooth bias field give the same values for the
## same tissue.
##
## Two steps:
## @enumerate
## @item Bias field: a smooth multiplicative field is estimated as a
## polynomial of degree @code{degree} in the voxel position, fitted by least
## squares to the logarithm of the foreground intensities and refitted twice
## without the voxels it fits worst (beyond 2.5 robust standard deviations);
## the image is divided by the field, scaled to mean 1 over the foreground.
## The foreground is the bright side of Otsu's threshold on the logarithm of
## the positive intensities, so a gain or gamma change selects the same
## voxels.
## @item Histogram standardisation: the corrected intensities are mapped
## piecewise linearly through @code{landmarks} evenly spaced percentiles of
## the image onto [0, 1], so that the value of a voxel is the share of the
## image that is darker.  Any increasing change of intensity (a gain, a
## gamma) leaves this value unchanged.
## @end enumerate
##
## Options: @code{bias} (true; false skips step 1), @code{degree} (2),
## @code{landmarks} (100).  @var{norm} is a
## double array of the size of @var{vol}; @var{bias} the field divided out
## (ones without step 1).
## @seealso{sylva_voxel_features, sylva_segment}
## @end deftypefn

## Robust intensity normalisation of one image: smooth bias removal, then
## percentile (histogram) standardisation.
function [norm, bias] = sylva_intensity_normalize (vol, varargin)
  if (nargin < 1)
    print_usage ();
  endif
  caller = "sylva_intensity_normalize";
  if (! isnumeric (vol) || ! isreal (vol) || isempty (vol) || ndims (vol) > 3)
    error ([caller ":badImage"], "%s: VOL must be a non-empty real 2-D or 3-D array", caller);
  endif
  defaults = struct ("bias", true, "degree", 2, "landmarks", 100);
  opts = parse_options (caller, defaults, varargin);
  correct_bias = check_flag (caller, "bias", opts.bias);
  degree = check_count (caller, "degree", opts.degree, 0);
  landmarks = check_count (caller, "landmarks", opts.landmarks, 2);

  vol = double (vol);
  bias = ones (size (vol));
  if (correct_bias)
    bias = bias_field (vol, degree);
    vol ./= bias;
  endif
  norm = standardise (vol, landmarks);
endfunction

## exp of a polynomial fitted to log intensity over the foreground.
function bias = bias_field (vol, degree)
  rounds = 3;
  spread = 2.5;
  mad_to_sd = 1.4826;
  mask = foreground (vol);
  basis = polynomial_basis (size (vol), degree);
  if (nnz (mask) < 10 * columns (basis))
    bias = ones (size (vol));
    return;
  endif
  A = basis(mask(:), :);
  y = log (vol(mask));
  inliers = true (size (y));
  for r = 1:rounds
    coef = A(inliers, :) \ y(inliers);
    residual = y - A * coef;
    centre = median (residual(inliers));
    scale = mad_to_sd * median (abs (residual(inliers) - centre));
    inliers = abs (residual - centre) <= spread * max (scale, eps);
  endfor
  field = basis * coef;
  field -= mean (field(mask(:)));
  bias = reshape (exp (field), size (vol));
endfunction

## The positive voxels above Otsu's threshold of their log intensity (the
## threshold that best splits the histogram into two classes).
function mask = foreground (vol)
  bins = 256;
  mask = vol > 0;
  if (nnz (mask) < 2)
    return;
  endif
  logs = log (vol(mask));
  low = min (logs);
  high = max (logs);
  if (high <= low)
    return;
  endif
  bin = min (floor ((logs - low) / (high - low) * bins) + 1, bins);
  counts = accumarray (bin, 1, [bins 1]);
  centres = ((1:bins)' - 0.5);
  below = cumsum (counts);
  below_sum = cumsum (counts .* centres);
  above = below(end) - below;
  between = (below_sum(end) * below - below_sum * below(end)) .^ 2 ./ (below .* above);
  between(! (below > 0 & above > 0)) = -Inf;
  [~, split] = max (between);
  mask(mask) = bin > split;
endfunction

## Monomials of the voxel position (each axis scaled to [-1, 1]) of total
## degree up to DEGREE, one column each, one row per voxel.
function basis = polynomial_basis (dims, degree)
  axes = numel (dims);
  coords = cell (1, axes);
  ranges = arrayfun (@(n) linspace (-1, 1, n) .* (n > 1), dims, "UniformOutput", false);
  [coords{:}] = ndgrid (ranges{:});
  coords = cellfun (@(c) c(:), coords, "UniformOutput", false);
  powers = zeros (1, axes);
  for d = 1:degree
    ## Every split of d among the axes.
    splits = nchoosek (1:(d + axes - 1), axes - 1);
    for s = 1:rows (splits)
      bars = [0, splits(s, :), d + axes];
      powers(end+1, :) = diff (bars) - 1;
    endfor
  endfor
  basis = ones (prod (dims), rows (powers));
  for t = 1:rows (powers)
    for a = 1:axes
      if (powers(t, a) > 0)
        basis(:, t) .*= coords{a} .^ powers(t, a);
      endif
    endfor
  endfor
endfunction

## Piecewise-linear map through evenly spaced percentiles onto [0, 1].
function norm = standardise (vol, landmarks)
  shares = linspace (0, 1, landmarks)';
  levels = quantile (vol(:), shares);
  ## Tied levels (a background of one value) take their mean share.
  [levels, ~, group] = unique (levels);
  shares = accumarray (group, shares, [], @mean);
  if (numel (levels) < 2)
    norm = zeros (size (vol));
    return;
  endif
  norm = reshape (interp1 (levels, shares, min (max (vol(:), levels(1)), levels(end))),
                  size (vol));
endfunction

%!function vol = phantom ()
%!  ## Three tissues of a blocky phantom, a dark background, a little noise.
%!  [i, j, k] = ndgrid (1:30, 1:28, 1:16);
%!  vol = 5 + 40 * (i > 5 & i <= 25) + 40 * (j > 14 & i > 5 & i <= 25) + 30 * (k > 8 & j > 5);
%!  randn ("state", 4);
%!  vol += 0.5 * randn (size (vol));
%!endfunction

%!test
%! ## Gain, gamma and a smooth bias leave the normalised image nearly as it
%! ## was: far closer than the raw images, within a few percentiles.
%! vol = phantom ();
%! [i, j, k] = ndgrid (linspace (-1, 1, 30), linspace (-1, 1, 28), linspace (-1, 1, 16));
%! field = 1 + 0.08 * i - 0.06 * j .* k + 0.05 * k .^ 2;
%! changed = 1.3 * (vol / max (vol(:))) .^ 0.85 .* field * 200;
%! a = sylva_intensity_normalize (vol);
%! b = sylva_intensity_normalize (changed);
%! assert (size (a), size (vol));
%! assert (min (a(:)) >= 0 && max (a(:)) <= 1);
%! assert (median (abs (a(:) - b(:))) < 0.03);
%! ## Without the bias step the same change leaves larger differences.
%! c = sylva_intensity_normalize (changed, "bias", false);
%! d = sylva_intensity_normalize (vol, "bias", false);
%! assert (median (abs (c(:) - d(:))) > median (abs (a(:) - b(:))));

%!test
%! ## The estimated field follows a pure bias over a uniform foreground.
%! [i, j] = ndgrid (linspace (-1, 1, 40), linspace (-1, 1, 30));
%! field = exp (0.1 * i - 0.05 * j .^ 2);
%! [~, bias] = sylva_intensity_normalize (100 * field);
%! ratio = bias ./ field;
%! assert (max (ratio(:)) / min (ratio(:)), 1, 1e-9);
%! ## A constant image maps to zeros; the order of values is kept.
%! assert (sylva_intensity_normalize (7 * ones (4, 4, 4)), zeros (4, 4, 4));
%! x = sylva_intensity_normalize (reshape (1:64, 4, 4, 4), "bias", false);
%! assert (all (diff (x(:)) > 0));

%!error <non-empty real> sylva_intensity_normalize ({})
%!error <unknown option> sylva_intensity_normalize (ones (3), "gamma", 1)
