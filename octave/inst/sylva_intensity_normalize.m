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
## polynomial of degree @code{degree} in the voxel position.  The
## logarithms of the foreground intensities are grouped into
## @code{classes} tissue classes by 1-D k-means, and the polynomial is
## fitted by least squares to their differences from their class means,
## without the voxels it fits worst (beyond 2.5 robust standard deviations:
## partial volumes, outliers); classes and fit alternate five times.  The
## image is divided by the field, scaled to mean 1 over the foreground.
## The foreground is the bright side of Otsu's threshold on the logarithm of
## the positive intensities, so a gain or gamma change selects the same
## voxels, unless the option @code{mask} (logical, of the size of
## @var{vol}) gives it.
## @item Histogram standardisation: the corrected intensities are mapped
## piecewise linearly through @code{landmarks} evenly spaced percentiles of
## the image onto [0, 1], so that the value of a voxel is the share of the
## image that is darker.  Any increasing change of intensity (a gain, a
## gamma) leaves this value unchanged.
## @end enumerate
##
## Options: @code{bias} (true; false skips step 1), @code{degree} (1),
## @code{classes} (3), @code{mask} (Otsu's foreground), @code{landmarks}
## (100).  @var{norm} is a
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
  defaults = struct ("bias", true, "degree", 1, "classes", 3, "mask", [], "landmarks", 100);
  opts = parse_options (caller, defaults, varargin);
  correct_bias = check_flag (caller, "bias", opts.bias);
  degree = check_count (caller, "degree", opts.degree, 0);
  classes = check_count (caller, "classes", opts.classes, 1);
  if (! isempty (opts.mask) && ! isequal (size (opts.mask), size (vol)))
    error ([caller ":badOption"], "%s: 'mask' must have the size of VOL", caller);
  endif
  landmarks = check_count (caller, "landmarks", opts.landmarks, 2);

  vol = double (vol);
  bias = ones (size (vol));
  if (correct_bias)
    bias = bias_field (vol, degree, classes, opts.mask);
    vol ./= bias;
  endif
  norm = standardise (vol, landmarks);
endfunction

## exp of a polynomial fitted to what the tissue classes leave of the log
## intensity over the foreground: alternately, the bias-corrected log
## intensities are grouped into CLASSES by 1-D k-means, and the polynomial is
## fitted to their differences from their class means, without the voxels it
## fits worst (partial volumes, outliers).
function bias = bias_field (vol, degree, classes, mask)
  rounds = 5;
  spread = 2.5;
  mad_to_sd = 1.4826;
  ## Residuals of an exact fit are rounding noise; none is then dropped.
  smallest_scale = 1e-9;
  if (isempty (mask))
    mask = foreground (vol);
  else
    mask = logical (mask) & vol > 0;
  endif
  ## A smooth field is fitted as well from an even spread of the foreground
  ## voxels, at most this many.
  fitted_voxels = 40000;
  basis = polynomial_basis (size (vol), degree);
  if (nnz (mask) < 10 * max (columns (basis), classes))
    bias = ones (size (vol));
    return;
  endif
  sample = find (mask);
  if (numel (sample) > fitted_voxels)
    sample = sample(round (linspace (1, numel (sample), fitted_voxels)));
  endif
  A = basis(sample, :);
  y = log (vol(sample));
  fitted = zeros (size (y));
  for r = 1:rounds
    centres = class_centres (y - fitted, classes);
    residual = y - centres(nearest_class (y - fitted, centres));
    centre = median (residual);
    scale = mad_to_sd * median (abs (residual - centre));
    inliers = abs (residual - centre) <= spread * max (scale, smallest_scale);
    coef = A(inliers, :) \ residual(inliers);
    fitted = A * coef;
  endfor
  field = basis * coef;
  field -= mean (field(mask(:)));
  bias = reshape (exp (field), size (vol));
endfunction

## The index of the nearest of the increasing CENTRES for each value: the
## classes of 1-D values are split at the midpoints between centres.
function nearest = nearest_class (values, centres)
  nearest = lookup ((centres(1:end-1) + centres(2:end)) / 2, values) + 1;
endfunction

## Centres of 1-D k-means with K classes, started at evenly spaced quantiles.
function centres = class_centres (values, k)
  iterations = 20;
  centres = quantile (values, ((1:k)' - 0.5) / k);
  for it = 1:iterations
    nearest = nearest_class (values, centres);
    sums = accumarray (nearest, values, [k 1]);
    counts = accumarray (nearest, 1, [k 1]);
    filled = counts > 0;
    centres(filled) = sums(filled) ./ counts(filled);
    centres = sort (centres);
  endfor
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
%! a = sylva_intensity_normalize (vol, "degree", 2);
%! b = sylva_intensity_normalize (changed, "degree", 2);
%! assert (size (a), size (vol));
%! assert (min (a(:)) >= 0 && max (a(:)) <= 1);
%! assert (median (abs (a(:) - b(:))) < 0.03);
%! ## Without the bias step the same change leaves larger differences.
%! c = sylva_intensity_normalize (changed, "bias", false);
%! d = sylva_intensity_normalize (vol, "bias", false);
%! assert (median (abs (c(:) - d(:))) > median (abs (a(:) - b(:))));

%!test
%! ## The estimated field is the bias, for one tissue, and for two tissues
%! ## in blocks on a dark background (as many classes asked for as tissues).
%! [i, j] = ndgrid (linspace (-1, 1, 40), linspace (-1, 1, 30));
%! field = exp (0.1 * i - 0.05 * j .^ 2);
%! [~, bias] = sylva_intensity_normalize (100 * field, "degree", 2, "classes", 1);
%! assert (max (bias(:) ./ field(:)) / min (bias(:) ./ field(:)), 1, 1e-9);
%! [i, j, k] = ndgrid (linspace (-1, 1, 30), linspace (-1, 1, 24), linspace (-1, 1, 12));
%! tissue = 60 + 40 * mod (floor (4 * i) + floor (4 * j) + floor (2 * k), 2);
%! tissue(abs (i) > 0.8 | abs (j) > 0.8) = 2;
%! field = exp (0.1 * i - 0.08 * k);
%! [~, bias] = sylva_intensity_normalize (tissue .* field, "classes", 2);
%! assert (max (bias(:) ./ field(:)) / min (bias(:) ./ field(:)), 1, 1e-9);
%! ## A constant image maps to zeros; the order of values is kept.
%! assert (sylva_intensity_normalize (7 * ones (4, 4, 4)), zeros (4, 4, 4));
%! x = sylva_intensity_normalize (reshape (1:64, 4, 4, 4), "bias", false);
%! assert (all (diff (x(:)) > 0));

%!error <non-empty real> sylva_intensity_normalize ({})
%!error <unknown option> sylva_intensity_normalize (ones (3), "gamma", 1)
%!error <'mask' must have the size> sylva_intensity_normalize (ones (3), "mask", true (2))
