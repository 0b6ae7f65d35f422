## -*- texinfo -*-
## @deftypefn  {} {[@var{F}, @var{names}] =} sylva_voxel_features (@var{vol})
## @deftypefnx {} {[@var{F}, @var{names}] =} sylva_voxel_features (@var{vol}, @var{spacing})
## @deftypefnx {} {[@var{F}, @var{names}] =} sylva_voxel_features (@dots{}, @var{name}, @var{value}, @dots{})
## Compute one row of features per voxel of the 3-D volume @var{vol}
## (typically one subject's crop of the atlas box); row r describes voxel
## @code{@var{vol}(r)}.  @var{spacing} is the voxel size in mm, three
## values (default 1).  @var{names} is a cellstr naming the columns.
##
## The features come in groups, chosen with the option @code{features} (a
## cellstr; default every group whose inputs are given, but @code{texture}):
## @table @code
## @item intensity
## the intensity after normalisation (column @code{intensity}).  With
## @code{normalize} true (the default) the image is first mapped by
## @code{sylva_intensity_normalize}: a smooth bias field is divided out and
## the intensities are standardised by their percentiles, so that gain,
## gamma and bias differences between subjects vanish (a cell of
## name/value pairs instead of true is passed on to it); with false it is
## only divided by its 98th percentile (a gain correction).
## @item local
## local statistics of the normalised image at several scales: for each
## radius r of @code{radii} (voxels; default [1 2 4]) the mean and the
## variance over the (2r+1)^3 box around the voxel (voxels inside the
## volume only; columns @code{mean_r}, @code{var_r}), and the gradient
## magnitude per mm (@code{gradient}).
## @item texture
## the image's structure within its slices at several scales: for each
## standard deviation s of @code{scales} (voxels; default [1 2]) the image
## smoothed by a Gaussian of s voxels, its gradient magnitude and the two
## eigenvalues of its Hessian, larger first (per voxel squared; columns
## @code{smooth_s}, @code{edge_s}, @code{ridge_s}, @code{valley_s}).  The
## slices are the plane of the two axes with the finest spacing, so that
## thick slices are not mixed; a thin sheet of bright or dark tissue, such
## as white matter between two nuclei, shows as a strong eigenvalue.  This
## group is computed only when @code{features} names it.
## @item prior
## the atlas prior: option @code{prior} holds, for each label, the share of
## the atlas subjects that carry it at the voxel, as an array of the size of
## @var{vol} with one more axis, one slice per label (see
## @code{sylva_atlas_prior}); option @code{labels} names them (columns
## @code{prior_<label>}).
## @item fusion
## patch-based label fusion: option @code{fusion} holds, for each label,
## the weighted share of the atlas voxels near the voxel that carry it, the
## atlas voxels weighted by how much their patches look like the voxel's
## (see @code{sylva_patch_fusion}), shaped like @code{prior}; option
## @code{labels} names them (columns @code{fusion_<label>}).
## @item position
## the voxel's 1-based index i, j, k in @var{vol} (columns @code{i},
## @code{j}, @code{k}); crops of one atlas box share it.
## @end table
##
## With the option @code{voxels} (linear indices of @var{vol}) only those
## rows are returned, in that order; @code{prior} and @code{fusion} may then
## also be given for those voxels alone, one row per voxel and one column per
## label.
## @seealso{sylva_intensity_normalize, sylva_atlas_prior, sylva_segment}
## @end deftypefn

## Per-voxel features of a 3-D image for voxel classification, one row per
## voxel in the image's own (column-major) voxel order.
function [F, names] = sylva_voxel_features (vol, varargin)
  if (nargin < 1)
    print_usage ();
  endif
  caller = "sylva_voxel_features";
  spacing = [1 1 1];
  if (! isempty (varargin) && isnumeric (varargin{1}))
    spacing = varargin{1};
    varargin(1) = [];
  endif
  if (! isnumeric (vol) || ! isreal (vol) || ndims (vol) > 3 || isempty (vol))
    error ([caller ":badImage"], "%s: VOL must be a non-empty real 2-D or 3-D array", caller);
  endif
  if (! isnumeric (spacing) || numel (spacing) != 3 || any (! (spacing(:) > 0)))
    error ([caller ":badSpacing"], "%s: SPACING must hold 3 positive numbers", caller);
  endif
  defaults = struct ("features", {{}}, "normalize", true, "radii", [1 2 4],
                     "scales", [1 2], "prior", [], "fusion", [], "labels", [],
                     "voxels", []);
  opts = parse_options (caller, defaults, varargin);
  normalize_opts = {};
  if (iscell (opts.normalize))
    normalize_opts = opts.normalize;
    normalize = true;
  else
    normalize = check_flag (caller, "normalize", opts.normalize);
  endif
  radii = check_count (caller, "radii", opts.radii, 1);
  scales = opts.scales(:)';
  if (! isnumeric (scales) || isempty (scales) || any (! (scales > 0)))
    error ([caller ":badOption"], "%s: 'scales' must be standard deviations > 0 in voxels",
           caller);
  endif
  voxels = opts.voxels(:);
  if (! isempty (voxels) && (! isnumeric (voxels) || any (voxels != fix (voxels))
                             || any (voxels < 1) || any (voxels > numel (vol))))
    error ([caller ":badOption"], "%s: 'voxels' must hold linear indices of VOL", caller);
  endif
  groups = feature_groups (caller, opts, size (vol), numel (voxels));

  if (normalize)
    vol = sylva_intensity_normalize (vol, normalize_opts{:});
  else
    vol = gain_corrected (double (vol));
  endif
  columns_of = {};
  names = {};
  if (any (strcmp (groups, "intensity")))
    columns_of{end+1} = vol(:);
    names{end+1} = "intensity";
  endif
  if (any (strcmp (groups, "local")))
    for r = radii(:)'
      [box_mean, box_var] = box_statistics (vol, r);
      columns_of(end+1:end+2) = {box_mean(:), box_var(:)};
      names(end+1:end+2) = {sprintf("mean_%d", r), sprintf("var_%d", r)};
    endfor
    ## Octave's gradient takes the spacing of columns (axis j) first.
    if (ndims (vol) == 3)
      [gj, gi, gk] = gradient (vol, spacing(2), spacing(1), spacing(3));
    else
      [gj, gi] = gradient (vol, spacing(2), spacing(1));
      gk = 0;
    endif
    columns_of{end+1} = sqrt (gi(:) .^ 2 + gj(:) .^ 2 + gk(:) .^ 2);
    names{end+1} = "gradient";
  endif
  if (any (strcmp (groups, "texture")))
    plane = finest_plane (spacing, ndims (vol));
    for scale = scales
      columns_of(end+1:end+4) = slice_structure (vol, plane, scale);
      names(end+1:end+4) = arrayfun (@(n) sprintf ("%s_%g", n{1}, scale),
                                     {"smooth", "edge", "ridge", "valley"},
                                     "UniformOutput", false);
    endfor
  endif
  if (any (strcmp (groups, "prior")))
    columns_of{end+1} = atlas_columns (opts.prior, vol, opts.labels);
    names = [names, arrayfun(@(l) sprintf ("prior_%g", l), opts.labels(:)',
                             "UniformOutput", false)];
  endif
  if (any (strcmp (groups, "fusion")))
    columns_of{end+1} = atlas_columns (opts.fusion, vol, opts.labels);
    names = [names, arrayfun(@(l) sprintf ("fusion_%g", l), opts.labels(:)',
                             "UniformOutput", false)];
  endif
  if (any (strcmp (groups, "position")))
    [ii, jj, kk] = ndgrid (1:rows (vol), 1:columns (vol), 1:size (vol, 3));
    columns_of(end+1:end+3) = {ii(:), jj(:), kk(:)};
    names(end+1:end+3) = {"i", "j", "k"};
  endif
  if (! isempty (voxels))
    for c = 1:numel (columns_of)
      if (rows (columns_of{c}) == numel (vol))
        columns_of{c} = columns_of{c}(voxels, :);
      endif
    endfor
  endif
  F = [columns_of{:}];
endfunction

## An atlas feature given over the volume (one slice per label) or for the
## selected voxels (one row per voxel, one column per label), as columns.
function block = atlas_columns (value, vol, labels)
  if (ndims (value) == 2 && columns (value) == numel (labels) && rows (value) != numel (vol))
    block = value;
  else
    block = reshape (value, numel (vol), []);
  endif
endfunction

## The groups asked for, checked against the inputs they need.
function groups = feature_groups (caller, opts, shape, selected)
  known = {"intensity", "local", "texture", "prior", "fusion", "position"};
  given = true (size (known));
  asked_by_name = strcmp (known, "texture");
  for group = {"prior", "fusion"}
    value = opts.(group{1});
    given(strcmp (known, group{1})) = ! isempty (value);
    if (! isempty (value))
      ## The volume's axes, then one slice per label (a 2-D volume's labels
      ## along the third axis).
      value_shape = size (value);
      value_shape(end+1:numel (shape)) = 1;
      per_voxel = (selected > 0 && ismatrix (value) && rows (value) == selected
                   && columns (value) == numel (opts.labels));
      if (! per_voxel && (! isequal (value_shape(1:numel (shape)), shape)
                          || ! isnumeric (opts.labels)
                          || numel (opts.labels) != prod (value_shape(numel (shape)+1:end))))
        error ([caller ":badOption"],
               "%s: '%s' must be of the size of VOL with one slice per element of 'labels'",
               caller, group{1});
      endif
    endif
  endfor
  groups = opts.features;
  if (isempty (groups))
    groups = known(given & ! asked_by_name);
  endif
  if (ischar (groups))
    groups = {groups};
  endif
  if (! iscellstr (groups) || ! all (ismember (groups, known)))
    error ([caller ":badOption"], "%s: 'features' must name groups among %s", caller,
           strjoin (known, ", "));
  endif
  missing = groups(ismember (groups, known(! given)));
  if (! isempty (missing))
    error ([caller ":badOption"], "%s: the '%s' features need the option '%s'", caller,
           missing{1}, missing{1});
  endif
endfunction

function vol = gain_corrected (vol)
  scale = quantile (vol(:), 0.98);
  if (scale > 0)
    vol /= scale;
  endif
endfunction

## The two axes of the finest spacing (the first of equal ones), in order:
## the plane of the slices.
function plane = finest_plane (spacing, dims)
  if (dims == 2)
    plane = [1 2];
  else
    [~, order] = sort (spacing(:)');
    plane = sort (order(1:2));
  endif
endfunction

## The volume smoothed within the slices of PLANE by a Gaussian of SCALE
## voxels (weights renormalised at the borders), its gradient magnitude and
## the eigenvalues of its Hessian in the plane, larger first, in voxel units;
## four columns.
function columns_of = slice_structure (vol, plane, scale)
  reach = ceil (3 * scale);
  kernel = exp (-(-reach:reach)' .^ 2 / (2 * scale ^ 2));
  along = @(axis) reshape (kernel, [ones(1, axis - 1), numel(kernel), 1]);
  smooth = @(v) convn (convn (v, along (plane(1)), "same"), along (plane(2)), "same");
  smoothed = smooth (vol) ./ smooth (ones (size (vol)));
  da = axis_difference (smoothed, plane(1));
  db = axis_difference (smoothed, plane(2));
  daa = axis_difference (da, plane(1));
  dbb = axis_difference (db, plane(2));
  dab = axis_difference (da, plane(2));
  half_trace = (daa + dbb) / 2;
  spread = sqrt (((daa - dbb) / 2) .^ 2 + dab .^ 2);
  columns_of = {smoothed(:), sqrt(da(:) .^ 2 + db(:) .^ 2), half_trace(:) + spread(:), ...
                half_trace(:) - spread(:)};
endfunction

## Central differences along one axis, one-sided at its ends (zero along an
## axis of one voxel).
function d = axis_difference (v, axis)
  order = [axis, setdiff(1:3, axis)];
  w = permute (v, order);
  n = rows (w);
  d = zeros (size (w));
  if (n >= 2)
    d(1, :, :) = w(2, :, :) - w(1, :, :);
    d(n, :, :) = w(n, :, :) - w(n-1, :, :);
    d(2:n-1, :, :) = (w(3:n, :, :) - w(1:n-2, :, :)) / 2;
  endif
  d = ipermute (d, order);
endfunction

## Mean and variance over the (2r+1)^3 box, of the voxels inside the volume.
function [box_mean, box_var] = box_statistics (vol, r)
  counts = box_sum (ones (size (vol)), r);
  box_mean = box_sum (vol, r) ./ counts;
  box_var = max (box_sum (vol .^ 2, r) ./ counts - box_mean .^ 2, 0);
endfunction

function s = box_sum (vol, r)
  box = ones (2 * r + 1, 1);
  s = convn (convn (convn (vol, box, "same"), box', "same"),
             reshape (box, 1, 1, []), "same");
endfunction

%!test
%! ## Shape, names, positions, and the local statistics of a known volume.
%! vol = reshape (1:60, 3, 4, 5);
%! [F, names] = sylva_voxel_features (vol, [1 1 1], "normalize", false, "radii", 1);
%! assert (size (F), [60 7]);
%! assert (names, {"intensity", "mean_1", "var_1", "gradient", "i", "j", "k"});
%! [i, j, k] = ind2sub (size (vol), 37);
%! assert (F(37, 5:7), [i j k]);
%! scaled = vol / quantile (vol(:), 0.98);
%! assert (F(:, 1), scaled(:), 1e-12);
%! ## The 3x3x3 statistics at an inner voxel, and at a corner (8 voxels).
%! inner = sub2ind (size (vol), 2, 2, 2);
%! block = scaled(1:3, 1:3, 1:3)(:);
%! assert (F(inner, 2:3), [mean(block), var(block, 1)], 1e-12);
%! assert (F(1, 2), mean (scaled(1:2, 1:2, 1:2)(:)), 1e-12);
%! ## vol grows by 1 along i, 3 along j, 12 along k: a constant gradient.
%! assert (F(inner, 4), sqrt (1 + 9 + 144) / quantile (vol(:), 0.98), 1e-12);

%!test
%! ## Groups: selection and order, the prior columns, several radii.
%! vol = rand (6, 5, 4);
%! prior = cat (4, 0.25 * ones (6, 5, 4), 0.75 * ones (6, 5, 4));
%! fusion = cat (4, 0.5 * ones (6, 5, 4), 0.125 * ones (6, 5, 4));
%! [F, names] = sylva_voxel_features (vol, "prior", prior, "fusion", fusion, "labels", [4 6],
%!                                    "radii", [1 3]);
%! assert (names, {"intensity", "mean_1", "var_1", "mean_3", "var_3", "gradient", ...
%!                 "prior_4", "prior_6", "fusion_4", "fusion_6", "i", "j", "k"});
%! assert (F(:, 7:10), repmat ([0.25 0.75 0.5 0.125], 120, 1));
%! [G, names] = sylva_voxel_features (vol, "features", {"position", "intensity"});
%! assert (names, {"intensity", "i", "j", "k"});
%! assert (G, F(:, [1 11 12 13]));

%!test
%! ## Texture: a quadratic along one axis of the slices has Hessian
%! ## eigenvalues 2 and 0 and gradient 2i away from the borders; the
%! ## slices are the plane of the finest spacing, so variation along the
%! ## thick axis shows in none of them.
%! [i, j, k] = ndgrid (1:20, 1:21, 1:4);
%! inner = i > 8 & i < 13 & j > 8 & j < 14;
%! [F, names] = sylva_voxel_features (i .^ 2, "normalize", false, "features", {"texture"},
%!                                    "scales", 1);
%! scale = quantile (i(:) .^ 2, 0.98);
%! assert (names, {"smooth_1", "edge_1", "ridge_1", "valley_1"});
%! assert (F(inner, 2:4) * scale, [2 * i(inner), repmat([2 0], nnz (inner), 1)], 1e-9);
%! G = sylva_voxel_features (i .^ 2, [1 1 1], "normalize", false, "features", {"texture"},
%!                           "scales", 1);
%! assert (G, F);
%! thick = sylva_voxel_features (i .^ 2, [3 1 1], "normalize", false, "features", {"texture"},
%!                               "scales", [1 2]);
%! assert (thick(:, [2:4 6:8]), zeros (numel (i), 6), 1e-12);
%! ## Only asked for by name; bad scales refused.
%! assert (columns (sylva_voxel_features (i .^ 2)), 11);
%!error <'scales' must be> sylva_voxel_features (rand (4, 4, 4), "features", {"texture"}, "scales", 0)

%!test
%! ## Gain and gamma leave the normalised features unchanged.
%! vol = rand (8, 7, 6) + 0.1;
%! a = sylva_voxel_features (vol, "features", {"intensity", "local"});
%! b = sylva_voxel_features (3 * vol .^ 1.2, "features", {"intensity", "local"});
%! assert (a, b, 0.02);
%! ## Spacing scales the gradient.
%! F1 = sylva_voxel_features (vol, [1 1 1], "normalize", false, "features", {"local"});
%! F2 = sylva_voxel_features (vol, [2 2 2], "normalize", false, "features", {"local"});
%! assert (F2(:, end), F1(:, end) / 2, 1e-12);

%!test
%! ## Selected voxels: the rows of the whole computation; the atlas features
%! ## given over the volume or for the selected voxels alone.
%! vol = rand (6, 5, 4);
%! prior = rand (6, 5, 4, 2);
%! fusion = rand (6, 5, 4, 2);
%! whole = sylva_voxel_features (vol, "prior", prior, "fusion", fusion, "labels", [1 2]);
%! voxels = [120; 3; 57];
%! some = sylva_voxel_features (vol, "prior", prior, "labels", [1 2], "voxels", voxels,
%!                              "fusion", reshape (fusion, [], 2)(voxels, :));
%! assert (some, whole(voxels, :), 1e-12);

%!error <linear indices of VOL> sylva_voxel_features (ones (3, 3, 3), "voxels", 0)
%!error <3 positive> sylva_voxel_features (ones (3, 3, 3), [1 1])
%!error <non-empty real> sylva_voxel_features ({})
%!error <need the option 'prior'> sylva_voxel_features (ones (3, 3, 3), "features", {"prior"})
%!error <one slice per element> sylva_voxel_features (ones (3, 3, 3), "prior", ones (3, 3, 3, 2), "labels", 1)
%!error <'fusion' must be of the size> sylva_voxel_features (ones (3, 3, 3), "fusion", ones (3, 3, 2), "labels", 1)
%!error <the 'fusion' features need> sylva_voxel_features (ones (3, 3, 3), "features", {"fusion"})
%!error <must name groups> sylva_voxel_features (ones (3, 3, 3), "features", {"shape"})
