## -*- texinfo -*-
## @deftypefn  {} {@var{seg} =} sylva_segment (@var{target}, @var{images}, @var{labelmaps})
## @deftypefnx {} {[@var{seg}, @var{model}, @var{timings}, @var{details}] =} sylva_segment (@dots{}, @var{name}, @var{value}, @dots{})
## Segment the image file @var{target} with a random forest trained on an
## atlas library: the image files @var{images} and their label maps
## @var{labelmaps} (cellstrs of paths, entry k of both being subject k, or
## the paths of list files holding them).  Every file may be in any format
## ITK reads; the subjects are expected in the target's grid (registered to
## it), and paths must not hold whitespace, as atlasprep's lists cannot.
##
## The steps:
## @enumerate
## @item @code{atlasprep SubSel} chooses the @code{select} subjects whose
## images are most similar to the target (normalized mutual information);
## @item with @code{align} true, each chosen subject's image and label map
## are moved by the whole-voxel translation that best aligns the image to
## the target (@code{sylva_align_translation}, shifts up to
## @code{align_limit} mm);
## @item @code{atlasprep Bounding} boxes their labels with a @code{margin}
## (clamped to the target's grid) and @code{atlasprep Extract} crops their
## images, their label maps and the target to that box;
## @item @code{sylva_voxel_features} on every crop, with the
## @code{features} asked for; the atlas prior and the patch-based fusion
## (@code{sylva_patch_fusion}) of a chosen subject count the other chosen
## subjects, those of the target all of them;
## @item @code{forest_train} on @code{samples} random voxels of each chosen
## subject (class 0 for every voxel outside @code{labels});
## @item @code{forest_predict} on every voxel of the target's crop, and
## @code{atlasprep Fill} pastes the result into the target's grid (0
## outside the box);
## @item the majority vote of the chosen subjects' label maps
## (@code{sylva_majority_vote}), pasted the same way, as the baseline.
## @end enumerate
##
## Options:
## @table @code
## @item atlasprep
## the atlasprep executable ("atlasprep", found on the PATH).
## @item select
## subjects chosen (the smaller of 4 and the library size); at least 2 for
## the atlas prior and the fusion.
## @item margin
## margin of the box in voxels (3).
## @item labels
## the labels to segment; every other value is background (default: the
## nonzero values of the chosen subjects' label maps).
## @item samples
## training voxels drawn at random from each chosen subject's crop (15000).
## @item seed
## seed of that draw (1); the caller's random state is left as it was.
## @item forest
## a cell of name/value pairs passed on to @code{forest_train}
## (@code{@{"ntree", 100@}}).
## @item features
## the feature groups of @code{sylva_voxel_features}
## (@code{@{"intensity", "local", "prior", "fusion", "position"@}}).
## @item radii
## radii of the local statistics in voxels ([1 2 4]).
## @item search, patch
## search and patch radius of the patch-based fusion in voxels (1, 1).
## @item normalize
## normalise each subject's intensities inside the box (true; a cell of
## name/value pairs is passed on to @code{sylva_intensity_normalize}).
## @item align
## align the chosen subjects to the target first (true).
## @item align_limit
## largest shift of the alignment along each axis, in mm (10).
## @item output
## file to write the segmentation to, on the target's grid, with integer
## voxels (none).
## @item majority_output
## file to write the majority vote to, likewise (none).
## @item work_dir
## folder for the lists, region and crops; without it a temporary folder
## is used and removed at the end.
## @item verbose
## print each step and the progress of long ones (true).
## @end table
##
## @var{seg} is the label volume on the target's grid (integer class), with
## the voxel order of @code{image_read}.  @var{model} is the forest.
## @var{timings} is a struct array of step names and seconds.
## @var{details} holds @code{majority} (the majority vote on the target's
## grid), @code{labels}, @code{selected} (indices of the chosen subjects,
## most similar first), @code{region} (0-based start and size of the box),
## @code{feature_names}, @code{training_voxels}, @code{oob_error} and
## @code{work_dir} (empty when removed).  A failing step raises an error.
## @seealso{sylva_segmentation_demo, sylva_voxel_features, sylva_majority_vote, forest_train, image_read}
## @end deftypefn

## Atlas-based segmentation with a random forest: subject selection,
## alignment, bounding box and crops by atlasprep, voxel features, training,
## prediction pasted back into the target's grid, and the majority-vote
## baseline.
function [seg, model, timings, details] = sylva_segment (target, images, labelmaps, varargin)
  if (nargin < 3)
    print_usage ();
  endif
  caller = "sylva_segment";
  images = path_list (caller, "IMAGES", images);
  labelmaps = path_list (caller, "LABELMAPS", labelmaps);
  if (! ischar (target) || ! isrow (target) || any (isspace (target)))
    error ([caller ":badArgument"], "%s: TARGET must be a path without whitespace", caller);
  endif
  if (numel (images) != numel (labelmaps) || isempty (images))
    error ([caller ":badArgument"],
           "%s: IMAGES and LABELMAPS must name the same number of subjects, at least 1", caller);
  endif
  defaults = struct ("atlasprep", "atlasprep", "select", min (4, numel (images)),
                     "margin", 3, "labels", [], "samples", 15000, "seed", 1,
                     "forest", {{"ntree", 100}},
                     "features", {{"intensity", "local", "prior", "fusion", "position"}},
                     "radii", [1 2 4], "search", 1, "patch", 1, "normalize", true, "align", true,
                     "align_limit", 10, "output", "",
                     "majority_output", "", "work_dir", "", "verbose", true);
  opts = parse_options (caller, defaults, varargin);
  select = check_count (caller, "select", opts.select, 1);
  margin = check_count (caller, "margin", opts.margin, 0);
  samples = check_count (caller, "samples", opts.samples, 1);
  verbose = check_flag (caller, "verbose", opts.verbose);
  align = check_flag (caller, "align", opts.align);
  if (! isnumeric (opts.align_limit) || ! isscalar (opts.align_limit)
      || ! (opts.align_limit >= 0))
    error ([caller ":badOption"], "%s: 'align_limit' must be a distance in mm", caller);
  endif
  if (! isscalar (select) || select > numel (images))
    error ([caller ":badOption"], "%s: 'select' must be one number, at most the %d subjects",
           caller, numel (images));
  endif
  if (! iscell (opts.forest) || mod (numel (opts.forest), 2) != 0)
    error ([caller ":badOption"], "%s: 'forest' must be a cell of name/value pairs", caller);
  endif
  features = opts.features;
  if (ischar (features))
    features = {features};
  endif
  if (any (ismember (features, {"prior", "fusion"})) && select < 2)
    error ([caller ":badOption"],
           "%s: the 'prior' and 'fusion' features need at least 2 chosen subjects ('select')",
           caller);
  endif
  if (! isempty (opts.labels) && (! isnumeric (opts.labels) || any (opts.labels(:) == 0)))
    error ([caller ":badOption"], "%s: 'labels' must be nonzero numbers", caller);
  endif
  if (! exist (target, "file"))
    error ([caller ":noFile"], "%s: the target '%s' does not exist", caller, target);
  endif

  [work, remove_work] = work_folder (caller, opts.work_dir);
  if (remove_work)
    cleanup = onCleanup (@() remove_folder (work));
  endif
  exe = opts.atlasprep;
  say = @(varargin) progress (verbose, varargin{:});
  timings = struct ("step", {}, "seconds", {});
  total = 6 + align;
  step = 0;

  ## Subject selection.
  clock = tic ();
  step += 1;
  say ("[%d/%d] atlasprep SubSel: the %d of %d subjects most like the target\n", step,
       total, select, numel (images));
  [chosen_images, chosen_labels, selected] = select_subjects (caller, exe, work, target,
                                                              images, labelmaps, select);
  say ("      chosen: %s\n", mat2str (selected));
  timings(end+1) = struct ("step", "SubSel", "seconds", toc (clock));
  [target_image, target_info] = image_read (target);
  if (ndims (target_image) != 3)
    error ([caller ":badImage"], "%s: the target '%s' is not a 3-D image", caller, target);
  endif

  ## Whole-voxel alignment of the chosen subjects to the target.
  if (align)
    clock = tic ();
    limit = round (opts.align_limit ./ target_info.spacing);
    step += 1;
    say ("[%d/%d] aligning the chosen subjects to the target (shifts up to %s voxels)\n",
         step, total, mat2str (limit));
    [chosen_images, chosen_labels] = align_subjects (caller, work, target_image, target_info,
                                                     chosen_images, chosen_labels, limit, say);
    timings(end+1) = struct ("step", "alignment", "seconds", toc (clock));
  endif
  clear target_image;

  ## Box and crops.
  clock = tic ();
  step += 1;
  say ("[%d/%d] atlasprep Bounding (margin %d) and Extract\n", step, total, margin);
  labels = opts.labels(:)';
  if (isempty (labels))
    labels = labels_of (chosen_labels);
  endif
  [start, extent, region_file] = atlas_box (caller, exe, work, chosen_labels, labels, margin,
                                            target_info.dims);
  say ("      labels %s; box start %s, size %s\n", mat2str (labels), mat2str (start),
       mat2str (extent));
  crops = crop_all (caller, exe, work, region_file, [chosen_images, chosen_labels, {target}]);
  timings(end+1) = struct ("step", "Bounding + Extract", "seconds", toc (clock));

  ## Features and training voxels.
  clock = tic ();
  step += 1;
  say ("[%d/%d] voxel features of the %d crops (%d voxels each)\n", step, total, select + 1,
       prod (extent));
  subject_labels = cell (1, select);
  crop_images = cell (1, select + 1);
  for s = 1:select
    subject_labels{s} = class_labels (image_read (crops{select + s}), labels);
    crop_images{s} = image_read (crops{s});
  endfor
  crop_images{end} = image_read (crops{end});
  fusion = fusion_source (features, crop_images, opts);
  feature_opts = {"features", features, "radii", opts.radii, "normalize", opts.normalize};
  saved_state = rand ("state");
  restore_state = onCleanup (@() rand ("state", saved_state));
  rand ("state", opts.seed);
  train_x = cell (select, 1);
  train_y = cell (select, 1);
  for s = 1:select
    ## Features of the sampled voxels only. A chosen subject's atlas
    ## features count the other chosen subjects.
    take = randperm (numel (crop_images{s}), min (samples, numel (crop_images{s})))';
    others = [1:s-1, s+1:select];
    atlas_opts = atlas_options (features, fusion, s, others, subject_labels, labels, opts, take);
    [train_x{s}, feature_names] = sylva_voxel_features (crop_images{s}, target_info.spacing,
                                                        feature_opts{:}, atlas_opts{:},
                                                        "voxels", take);
    train_y{s} = subject_labels{s}(take)(:);
    say ("      subject %d of %d\n", s, select);
  endfor
  train_x = vertcat (train_x{:});
  train_y = vertcat (train_y{:});
  atlas_opts = atlas_options (features, fusion, select + 1, 1:select, subject_labels, labels,
                              opts, []);
  target_crop = crop_images{end};
  target_x = sylva_voxel_features (target_crop, target_info.spacing, feature_opts{:},
                                   atlas_opts{:});
  clear crop_images fusion;
  timings(end+1) = struct ("step", "features", "seconds", toc (clock));

  ## Training.
  clock = tic ();
  step += 1;
  say ("[%d/%d] forest_train on %d voxels, %d features\n", step, total, rows (train_x),
       columns (train_x));
  model = forest_train (train_x, train_y, opts.forest{:});
  say ("      OOB error %.2f%%\n", 100 * model.oob.error);
  timings(end+1) = struct ("step", "forest_train", "seconds", toc (clock));

  ## Prediction, pasted into the target's grid.
  clock = tic ();
  step += 1;
  say ("[%d/%d] forest_predict on the %d voxels of the target's crop, atlasprep Fill\n",
       step, total, rows (target_x));
  predicted = predict_in_chunks (model, target_x, say);
  seg = paste (caller, exe, work, "forest", reshape (predicted, size (target_crop)), target,
               region_file, labels);
  timings(end+1) = struct ("step", "forest_predict + Fill", "seconds", toc (clock));

  ## Majority vote of the chosen subjects, pasted the same way.
  clock = tic ();
  step += 1;
  say ("[%d/%d] majority vote of the %d chosen subjects\n", step, total, select);
  majority = paste (caller, exe, work, "majority", sylva_majority_vote (subject_labels, labels),
                    target, region_file, labels);
  timings(end+1) = struct ("step", "majority vote", "seconds", toc (clock));

  if (! isempty (opts.output))
    image_write (opts.output, seg, target_info);
  endif
  if (! isempty (opts.majority_output))
    image_write (opts.majority_output, majority, target_info);
  endif
  details.majority = majority;
  details.labels = labels;
  details.selected = selected;
  details.region = [start; extent];
  details.feature_names = feature_names;
  details.training_voxels = rows (train_x);
  details.oob_error = model.oob.error;
  details.work_dir = work;
  if (remove_work)
    details.work_dir = "";
  endif
endfunction

## A cellstr of paths, or the paths of a list file.
function paths = path_list (caller, what, value)
  if (ischar (value) && isrow (value))
    value = sylva_read_list (value);
  endif
  if (! iscellstr (value) || any (cellfun (@(p) isempty (p) || any (isspace (p)), value)))
    error ([caller ":badArgument"],
           "%s: %s must be a cellstr of paths without whitespace, or a list file", caller, what);
  endif
  paths = value(:)';
endfunction

function [work, remove_work] = work_folder (caller, work)
  remove_work = isempty (work);
  if (remove_work)
    work = tempname ();
  endif
  if (! ischar (work) || any (isspace (work)))
    error ([caller ":badOption"], "%s: 'work_dir' must be a path without whitespace", caller);
  endif
  if (! exist (work, "dir") && ! mkdir (work))
    error ([caller ":cannotWrite"], "%s: cannot create '%s'", caller, work);
  endif
endfunction

function [chosen_images, chosen_labels, selected] = select_subjects (caller, exe, work, target,
                                                                     images, labelmaps, select)
  image_list = fullfile (work, "library_images.txt");
  label_list = fullfile (work, "library_labels.txt");
  sylva_write_list (image_list, images);
  sylva_write_list (label_list, labelmaps);
  chosen_image_list = fullfile (work, "selected_images.txt");
  chosen_label_list = fullfile (work, "selected_labels.txt");
  delete_if_present ({chosen_image_list, chosen_label_list});
  output = run_atlasprep (exe, {"SubSel", "3", image_list, label_list, target, ...
                                sprintf("%d", select), chosen_image_list, chosen_label_list});
  expect_files (caller, "atlasprep SubSel", {chosen_image_list, chosen_label_list}, output);
  chosen_images = sylva_read_list (chosen_image_list);
  chosen_labels = sylva_read_list (chosen_label_list);
  [~, selected] = ismember (chosen_images, images);
  if (numel (chosen_images) != select || numel (chosen_labels) != select || any (selected == 0))
    error ([caller ":stepFailed"], "%s: atlasprep SubSel chose %d subjects instead of %d",
           caller, numel (chosen_images), select);
  endif
endfunction

## The nonzero values of the label maps.
function labels = labels_of (files)
  labels = [];
  for f = 1:numel (files)
    labels = union (labels, unique (double (image_read (files{f}))(:)'));
  endfor
  labels = labels(labels != 0)(:)';
endfunction

## The box of the labels in the chosen maps, widened by the margin and
## clamped to the target's grid. Bounding's size is the distance between the
## widened ends, which leaves out the last voxel of the upper margin; it is
## added back.
function [start, extent, region_file] = atlas_box (caller, exe, work, chosen_labels, labels,
                                                   margin, dims)
  label_list = fullfile (work, "box_labels.txt");
  sylva_write_list (label_list, chosen_labels);
  region_file = fullfile (work, "region.txt");
  delete_if_present ({region_file});
  low = sprintf ("%.17g", min (labels) - 0.5);
  high = sprintf ("%.17g", max (labels) + 0.5);
  output = run_atlasprep (exe, {"Bounding", "3", label_list, low, high, sprintf("%d", margin), ...
                                region_file});
  expect_files (caller, "atlasprep Bounding", {region_file}, output);
  [start, extent] = sylva_read_region (region_file, 3);
  if (any (extent < 0))
    error ([caller ":noLabels"], "%s: the chosen label maps hold none of the labels %s",
           caller, mat2str (labels));
  endif
  stop = min (start + extent + 1, dims(:)');
  start = max (start, 0);
  extent = stop - start;
  if (any (extent < 1))
    error ([caller ":badRegion"], "%s: the box of the labels lies outside the target's grid",
           caller);
  endif
  sylva_write_region (region_file, start, extent);
endfunction

## Moves each chosen subject's image and label map by the whole-voxel shift
## that best aligns its image to the target's, and writes them to the work
## folder in the target's grid; returns their paths.
function [aligned_images, aligned_labels] = align_subjects (caller, work, target_image,
                                                            target_info, images, labelmaps,
                                                            limit, say)
  aligned_images = images;
  aligned_labels = labelmaps;
  for s = 1:numel (images)
    image = image_read (images{s});
    if (! isequal (size (image), size (target_image)))
      error ([caller ":badImage"], "%s: '%s' is not on the target's grid", caller, images{s});
    endif
    shift = sylva_align_translation (target_image, image, limit);
    say ("      %s moved by %s voxels\n", images{s}, mat2str (shift));
    aligned_images{s} = fullfile (work, sprintf ("aligned%02d_image.mha", s));
    aligned_labels{s} = fullfile (work, sprintf ("aligned%02d_labels.mha", s));
    image_write (aligned_images{s}, sylva_shift_volume (image, shift), target_info);
    image_write (aligned_labels{s}, sylva_shift_volume (image_read (labelmaps{s}), shift),
                 target_info);
  endfor
endfunction

## Crops every file to the box; returns the crops' paths in the same order.
function crops = crop_all (caller, exe, work, region_file, files)
  crops = arrayfun (@(n) fullfile (work, sprintf ("crop%02d.mha", n)), 1:numel (files),
                    "UniformOutput", false);
  delete_if_present (crops);
  pairs = [files; crops];
  list = fullfile (work, "extract.txt");
  sylva_write_list (list, pairs(:)');
  output = run_atlasprep (exe, {"Extract", "3", list, region_file});
  expect_files (caller, "atlasprep Extract", crops, output);
endfunction

## The labels asked for as they are, every other value as 0.
function classes = class_labels (labelmap, labels)
  classes = round (double (labelmap));
  classes(! ismember (classes, labels)) = 0;
endfunction

## The crops on one intensity scale, for patch comparisons; empty when the
## fusion features are not asked for.
function fusion = fusion_source (features, crop_images, opts)
  fusion = {};
  if (any (strcmp (features, "fusion")))
    normalize_opts = {};
    if (iscell (opts.normalize))
      normalize_opts = opts.normalize;
    endif
    fusion = cellfun (@(v) sylva_intensity_normalize (v, normalize_opts{:}), crop_images,
                      "UniformOutput", false);
  endif
endfunction

## The atlas prior and the patch-based fusion of subject S from the atlas
## subjects ATLASES, as options of sylva_voxel_features; the fusion only at
## VOXELS when they are given (all voxels when empty).
function atlas_opts = atlas_options (features, fusion, s, atlases, subject_labels, labels, opts,
                                     voxels)
  atlas_opts = {"labels", labels};
  if (any (strcmp (features, "prior")))
    atlas_opts(end+1:end+2) = {"prior", sylva_atlas_prior(subject_labels(atlases), labels)};
  endif
  if (any (strcmp (features, "fusion")))
    atlas_opts(end+1:end+2) = {"fusion", sylva_patch_fusion(fusion{s}, fusion(atlases), ...
                                                            subject_labels(atlases), labels, ...
                                                            "search", opts.search, ...
                                                            "patch", opts.patch, ...
                                                            "voxels", voxels)};
  endif
endfunction

function predicted = predict_in_chunks (model, X, say)
  chunk = 100000;
  predicted = zeros (rows (X), 1);
  for first = 1:chunk:rows (X)
    last = min (first + chunk - 1, rows (X));
    predicted(first:last) = forest_predict (model, X(first:last, :));
    say ("      %3.0f%%\n", 100 * last / rows (X));
  endfor
endfunction

## Pastes a label crop into the target's grid with atlasprep Fill.
function full = paste (caller, exe, work, name, crop, target, region_file, labels)
  crop_file = fullfile (work, [name "_crop.mha"]);
  full_file = fullfile (work, [name ".mha"]);
  delete_if_present ({full_file});
  image_write (crop_file, single (crop));
  output = run_atlasprep (exe, {"Fill", "3", crop_file, target, region_file, full_file});
  expect_files (caller, "atlasprep Fill", {full_file}, output);
  full = cast (round (image_read (full_file)), label_class (labels));
endfunction

## The smallest integer class holding 0 and every label.
function name = label_class (labels)
  name = "int32";
  if (all (labels >= 0 & labels <= intmax ("uint8")))
    name = "uint8";
  elseif (all (labels >= intmin ("int16") & labels <= intmax ("int16")))
    name = "int16";
  endif
endfunction

function expect_files (caller, step, files, output)
  missing = files(! cellfun (@(f) exist (f, "file") == 2, files));
  if (! isempty (missing))
    error ([caller ":stepFailed"], "%s: %s did not write %s:\n%s", caller, step,
           strjoin (missing, ", "), output);
  endif
endfunction

function delete_if_present (files)
  for k = 1:numel (files)
    if (exist (files{k}, "file"))
      delete (files{k});
    endif
  endfor
endfunction

function remove_folder (folder)
  confirm_recursive_rmdir (false, "local");
  rmdir (folder, "s");
endfunction

function progress (verbose, varargin)
  if (verbose)
    printf (varargin{:});
    fflush (stdout);
  endif
endfunction

## The whole pipeline is tested end to end on small synthetic files by the
## Octave test suite (it needs the atlasprep tool); these are the checks made
## before any step runs.
%!error <same number of subjects> sylva_segment ("t.nii", {"a.nii"}, {"a.nii", "b.nii"})
%!error <without whitespace> sylva_segment ("t.nii", {"a b.nii"}, {"l.nii"})
%!error <at most the 1 subjects> sylva_segment ("t.nii", {"a.nii"}, {"l.nii"}, "select", 2)
%!error <need at least 2 chosen> sylva_segment ("t.nii", {"a.nii"}, {"l.nii"}, "select", 1)
%!error <name/value pairs> sylva_segment ("t.nii", {"a.nii"}, {"l.nii"}, "forest", {"ntree"})
%!error <does not exist> sylva_segment (tempname (), {"a.nii"}, {"l.nii"}, "features", {"intensity"})
%!error <unknown option> sylva_segment ("t.nii", {"a.nii"}, {"l.nii"}, "trees", 3)
