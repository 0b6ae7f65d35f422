## -*- texinfo -*-
## @deftypefn  {} {@var{result} =} sylva_segmentation_demo (@var{name}, @var{value}, @dots{})
## Segment the brain tissues of a T1 volume with a random forest trained on
## an atlas library, and report the overlap with the true labels.
##
## The input is Debian's ITK example volume
## @file{KmeansTest_T1UCharRaw.nii.gz} and its label map
## @file{KmeansTest_T1KmeansPrelimSegmentation.nii.gz}, whose labels 4, 5
## and 6 are the three brain tissue classes.  The steps:
##
## @enumerate
## @item convert both to MetaImage with @code{atlasprep Extract} (a region
## covering the whole volume);
## @item make @code{subjects} + 1 synthetic subjects with
## @code{sylva_atlas_library}; the last is the target, whose labels stay
## hidden until the end;
## @item @code{atlasprep SubSel} chooses the @code{select} library subjects
## most similar to the target;
## @item @code{atlasprep Bounding} boxes their tissue labels with a
## @code{margin}, and @code{atlasprep Extract} crops their images and
## labels and the target image;
## @item @code{sylva_voxel_features} on every crop; @code{forest_train} on
## @code{samples} random voxels of each chosen subject (labels 4, 5, 6,
## everything else 0); @code{forest_predict} on every voxel of the target
## crop;
## @item @code{atlasprep Fill} pastes the predicted crop into the target's
## grid; the Dice score of each tissue label is computed against the
## hidden labels over the whole grid;
## @item pictures: @file{overlay.png} (a mid slice of the target, true
## labels left, prediction right), @file{oob_error.png} (OOB error against
## the number of trees) and @file{importance.png} (feature importance).
## @end enumerate
##
## Options:
## @table @code
## @item data_dir
## folder holding the two NIfTI files (required).
## @item atlasprep
## the atlasprep executable ("atlasprep", found on the PATH).
## @item out_dir
## folder for every file the demo writes (a new temporary folder).  Its
## path must not hold blanks, since atlasprep's list files cannot.
## @item subjects
## size of the atlas library (8).
## @item select
## subjects chosen for training (4).
## @item margin
## margin of the bounding box in voxels (3).
## @item samples
## training voxels drawn from each chosen subject (15000).
## @item ntree
## trees of the forest (100).
## @item seed
## seed of the library and of the voxel sampling (1).
## @item pictures
## write the PNG pictures (true).
## @end table
##
## @var{result} holds @code{labels} (the tissue labels), @code{dice} (one
## Dice score per label), @code{mean_dice}, @code{oob_error},
## @code{selected} (the chosen library subjects), @code{region} (start and
## size of the crop), @code{timings} (step names and seconds),
## @code{report} (the text printed at the end, also written to
## @file{report.txt}), @code{pictures} and @code{out_dir}.  Any failing
## step raises an error.
## @seealso{sylva_atlas_library, sylva_voxel_features, forest_train, forest_predict, dice_score}
## @end deftypefn

## End-to-end atlas-based segmentation of a real T1 brain volume: a
## synthetic atlas library, subject selection, bounding box and cropping
## with atlasprep, voxel features, forest_train / forest_predict, pasting
## the result back with atlasprep, Dice against the hidden labels, pictures.
function result = sylva_segmentation_demo (varargin)
  caller = "sylva_segmentation_demo";
  defaults = struct ("data_dir", "", "atlasprep", "atlasprep", "out_dir", "",
                     "subjects", 8, "select", 4, "margin", 3, "samples", 15000,
                     "ntree", 100, "seed", 1, "pictures", true);
  opts = parse_options (caller, defaults, varargin);
  subjects = check_count (caller, "subjects", opts.subjects, 1);
  select = check_count (caller, "select", opts.select, 1);
  margin = check_count (caller, "margin", opts.margin, 0);
  samples = check_count (caller, "samples", opts.samples, 1);
  ntree = check_count (caller, "ntree", opts.ntree, 1);
  pictures = check_flag (caller, "pictures", opts.pictures);
  if (select > subjects)
    error ([caller ":badOption"], "%s: 'select' cannot exceed 'subjects'", caller);
  endif
  image_file = fullfile (opts.data_dir, "KmeansTest_T1UCharRaw.nii.gz");
  label_file = fullfile (opts.data_dir, "KmeansTest_T1KmeansPrelimSegmentation.nii.gz");
  if (! exist (image_file, "file") || ! exist (label_file, "file"))
    error ([caller ":noData"],
           "%s: the T1 volume and its label map are not in '%s' (scripts/setup.sh unpacks them into data/itk-examples)",
           caller, opts.data_dir);
  endif
  out = opts.out_dir;
  if (isempty (out))
    out = tempname ();
  endif
  if (any (isspace (out)))
    error ([caller ":badOption"], "%s: 'out_dir' must not contain blanks", caller);
  endif
  for folder = {out, fullfile(out, "library"), fullfile(out, "crops")}
    if (! exist (folder{1}, "dir") && ! mkdir (folder{1}))
      error ([caller ":cannotWrite"], "%s: cannot create '%s'", caller, folder{1});
    endif
  endfor
  exe = opts.atlasprep;
  tissues = [4 5 6];
  timings = struct ("step", {}, "seconds", {});
  total = 8 + pictures;

  ## 1. The real volume and its labels as MetaImage, converted by atlasprep.
  clock = tic ();
  announce (1, total, "converting the T1 volume and its label map to MetaImage");
  dims = nifti_dims (image_file);
  full_region = fullfile (out, "full_region.txt");
  write_region (full_region, zeros (1, 3), dims);
  t1_file = fullfile (out, "t1.mha");
  labels_file = fullfile (out, "t1_labels.mha");
  write_list (fullfile (out, "convert.txt"), {image_file, t1_file, label_file, labels_file});
  run_atlasprep (exe, {"Extract", "3", fullfile(out, "convert.txt"), full_region});
  expect_files (caller, "atlasprep Extract", {t1_file, labels_file});
  [t1, geometry] = mha_read (t1_file);
  truth_source = round (mha_read (labels_file));
  timings(end+1) = struct ("step", "convert", "seconds", toc (clock));

  ## 2. Atlas library: subjects 1..N, and the target as subject N + 1.
  clock = tic ();
  announce (2, total, sprintf ("synthesising %d library subjects and a target", subjects));
  [images, labelmaps] = sylva_atlas_library (t1, uint8 (truth_source),
                                             geometry.spacing, subjects + 1,
                                             "seed", opts.seed);
  library_images = cell (1, subjects);
  library_labels = cell (1, subjects);
  for s = 1:subjects
    library_images{s} = fullfile (out, "library", sprintf ("subject%02d_t1.mha", s));
    library_labels{s} = fullfile (out, "library", sprintf ("subject%02d_labels.mha", s));
    mha_write (library_images{s}, images{s}, geometry);
    mha_write (library_labels{s}, single (labelmaps{s}), geometry);
  endfor
  target_file = fullfile (out, "target_t1.mha");
  mha_write (target_file, images{end}, geometry);
  hidden_truth = double (labelmaps{end});
  mha_write (fullfile (out, "target_labels_hidden.mha"), single (hidden_truth), geometry);
  clear images labelmaps;
  timings(end+1) = struct ("step", "atlas library", "seconds", toc (clock));

  ## 3. Subject selection by normalized mutual information.
  clock = tic ();
  announce (3, total, sprintf ("atlasprep SubSel: the %d subjects most like the target", select));
  write_list (fullfile (out, "library_images.txt"), library_images);
  write_list (fullfile (out, "library_labels.txt"), library_labels);
  chosen_images = fullfile (out, "selected_images.txt");
  chosen_labels = fullfile (out, "selected_labels.txt");
  delete_if_present ({chosen_images, chosen_labels});
  run_atlasprep (exe, {"SubSel", "3", fullfile(out, "library_images.txt"), ...
                       fullfile(out, "library_labels.txt"), target_file, ...
                       sprintf("%d", select), chosen_images, chosen_labels});
  expect_files (caller, "atlasprep SubSel", {chosen_images, chosen_labels});
  selected_images = read_list (chosen_images);
  selected_labels = read_list (chosen_labels);
  if (numel (selected_images) != select || numel (selected_labels) != select)
    error ([caller ":stepFailed"], "%s: atlasprep SubSel chose %d subjects instead of %d",
           caller, numel (selected_images), select);
  endif
  [~, selected] = ismember (selected_images, library_images);
  printf ("      chosen: %s\n", strjoin (arrayfun (@(s) sprintf ("subject%02d", s),
                                                    selected, "UniformOutput", false), ", "));
  timings(end+1) = struct ("step", "SubSel", "seconds", toc (clock));

  ## 4. Bounding box of the chosen subjects' tissue labels, and the crops.
  clock = tic ();
  announce (4, total, sprintf ("atlasprep Bounding (margin %d) and Extract", margin));
  region_file = fullfile (out, "region.txt");
  delete_if_present ({region_file});
  low = sprintf ("%g", min (tissues) - 0.5);
  high = sprintf ("%g", max (tissues) + 0.5);
  run_atlasprep (exe, {"Bounding", "3", chosen_labels, low, high, ...
                       sprintf("%d", margin), region_file});
  expect_files (caller, "atlasprep Bounding", {region_file});
  [start, extent] = read_region (region_file);
  [start, extent, clamped] = clamp_region (start, extent, geometry.dims);
  if (clamped)
    printf ("      the box reaches past the volume; clamped to it\n");
    write_region (region_file, start, extent);
  endif
  printf ("      region: start %d %d %d, size %d %d %d\n", start, extent);
  crop_images = cell (1, select);
  crop_labels = cell (1, select);
  pairs = {};
  for s = 1:select
    crop_images{s} = fullfile (out, "crops", sprintf ("chosen%d_t1.mha", s));
    crop_labels{s} = fullfile (out, "crops", sprintf ("chosen%d_labels.mha", s));
    pairs = [pairs, {selected_images{s}, crop_images{s}, selected_labels{s}, crop_labels{s}}];
  endfor
  target_crop = fullfile (out, "crops", "target_t1.mha");
  pairs = [pairs, {target_file, target_crop}];
  delete_if_present ([crop_images, crop_labels, {target_crop}]);
  write_list (fullfile (out, "extract.txt"), pairs);
  run_atlasprep (exe, {"Extract", "3", fullfile(out, "extract.txt"), region_file});
  expect_files (caller, "atlasprep Extract", [crop_images, crop_labels, {target_crop}]);
  timings(end+1) = struct ("step", "Bounding + Extract", "seconds", toc (clock));

  ## 5. Features of every crop, and a random sample of training voxels.
  clock = tic ();
  announce (5, total, "voxel features of the crops");
  ## Seeded sampling, with the caller's generator state put back afterwards.
  saved_state = rand ("state");
  restore_state = onCleanup (@() rand ("state", saved_state));
  rand ("state", opts.seed);
  train_x = [];
  train_y = [];
  for s = 1:select
    [features, feature_names] = sylva_voxel_features (mha_read (crop_images{s}),
                                                      geometry.spacing);
    crop_truth = tissue_labels (mha_read (crop_labels{s}), tissues);
    take = randperm (rows (features), min (samples, rows (features)))';
    train_x = [train_x; features(take, :)];
    train_y = [train_y; crop_truth(take)];
  endfor
  [target_image, crop_geometry] = mha_read (target_crop);
  target_features = sylva_voxel_features (target_image, geometry.spacing);
  timings(end+1) = struct ("step", "features", "seconds", toc (clock));

  ## 6. Training.
  clock = tic ();
  announce (6, total, sprintf ("forest_train: %d trees on %d voxels, %d features",
                               ntree, rows (train_x), columns (train_x)));
  model = forest_train (train_x, train_y, "ntree", ntree, "importance", true);
  printf ("      OOB error %.2f%%\n", 100 * model.oob.error);
  timings(end+1) = struct ("step", "forest_train", "seconds", toc (clock));

  ## 7. Prediction on the target crop, pasted back into the target's grid.
  clock = tic ();
  announce (7, total, sprintf ("forest_predict on the %d voxels of the target crop, atlasprep Fill",
                               rows (target_features)));
  predicted = forest_predict (model, target_features);
  predicted_crop = fullfile (out, "crops", "target_predicted.mha");
  mha_write (predicted_crop, single (reshape (predicted, size (target_image))), crop_geometry);
  prediction_file = fullfile (out, "target_predicted.mha");
  delete_if_present ({prediction_file});
  run_atlasprep (exe, {"Fill", "3", predicted_crop, target_file, region_file, prediction_file});
  expect_files (caller, "atlasprep Fill", {prediction_file});
  prediction = round (double (mha_read (prediction_file)));
  timings(end+1) = struct ("step", "forest_predict + Fill", "seconds", toc (clock));

  ## 8. Dice against the hidden labels over the whole grid.
  clock = tic ();
  announce (8, total, "Dice against the target's hidden labels");
  truth = tissue_labels (hidden_truth, tissues);
  dice = dice_score (prediction, truth, tissues);
  timings(end+1) = struct ("step", "Dice", "seconds", toc (clock));

  picture_files = {};
  if (pictures)
    clock = tic ();
    announce (9, total, "pictures");
    picture_files = draw_pictures (out, double (mha_read (target_file)), truth, prediction,
                                   tissues, model, feature_names, start, extent);
    timings(end+1) = struct ("step", "pictures", "seconds", toc (clock));
  endif

  result.labels = tissues;
  result.dice = dice;
  result.mean_dice = mean (dice);
  result.oob_error = model.oob.error;
  result.selected = selected(:)';
  result.region = [start; extent];
  result.timings = timings;
  result.pictures = picture_files;
  result.out_dir = out;
  result.report = report_text (result, model, rows (train_x));
  fid = fopen (fullfile (out, "report.txt"), "w");
  if (fid < 0)
    error ([caller ":cannotWrite"], "%s: cannot write the report", caller);
  endif
  fputs (fid, result.report);
  fclose (fid);
  printf ("\n%s", result.report);
endfunction

function announce (step, total, text)
  printf ("[%d/%d] %s\n", step, total, text);
  fflush (stdout);
endfunction

## Tissue labels as they are, every other label as 0.
function labels = tissue_labels (labelmap, tissues)
  labels = round (double (labelmap(:)));
  labels(! ismember (labels, tissues)) = 0;
  labels = reshape (labels, size (labelmap));
endfunction

function write_list (filename, entries)
  fid = fopen (filename, "w");
  if (fid < 0)
    error ("sylva:cannotWrite", "cannot write the list '%s'", filename);
  endif
  fprintf (fid, "%s\n", entries{:});
  fclose (fid);
endfunction

function entries = read_list (filename)
  entries = strsplit (strtrim (fileread (filename)));
  entries = entries(! cellfun ("isempty", entries));
endfunction

function write_region (filename, start, extent)
  fid = fopen (filename, "w");
  if (fid < 0)
    error ("sylva:cannotWrite", "cannot write the region file '%s'", filename);
  endif
  fprintf (fid, "%d ", start, extent);
  fprintf (fid, "\n");
  fclose (fid);
endfunction

function [start, extent] = read_region (filename)
  numbers = sscanf (fileread (filename), "%d");
  if (numel (numbers) < 6)
    error ("sylva:badRegion", "the region file '%s' holds %d numbers, not 6",
           filename, numel (numbers));
  endif
  start = numbers(1:3)';
  extent = numbers(4:6)';
endfunction

## The part of the region that lies inside a volume of size DIMS.
function [start, extent, clamped] = clamp_region (start, extent, dims)
  stop = min (start + extent, dims);
  new_start = max (start, 0);
  new_extent = stop - new_start;
  if (any (new_extent < 1))
    error ("sylva:badRegion", "the bounding box does not overlap the volume");
  endif
  clamped = ! isequal ([new_start, new_extent], [start, extent]);
  start = new_start;
  extent = new_extent;
endfunction

function expect_files (caller, step, files)
  missing = files(! cellfun (@(f) exist (f, "file") == 2, files));
  if (! isempty (missing))
    error ([caller ":stepFailed"], "%s: %s did not write %s", caller, step,
           strjoin (missing, ", "));
  endif
endfunction

function delete_if_present (files)
  for k = 1:numel (files)
    if (exist (files{k}, "file"))
      delete (files{k});
    endif
  endfor
endfunction

function text = report_text (result, model, voxels)
  lines = {"Segmentation of the target (labels hidden during training)", ...
           "Dice against the hidden labels, over the whole volume:"};
  for n = 1:numel (result.labels)
    lines{end+1} = sprintf ("  label %d   %.3f", result.labels(n), result.dice(n));
  endfor
  lines{end+1} = sprintf ("  mean      %.3f", result.mean_dice);
  lines{end+1} = sprintf ("OOB error of the forest: %.2f%% (%d trees, %d training voxels)",
                          100 * result.oob_error, model.ntree, voxels);
  lines{end+1} = "Time per step:";
  for n = 1:numel (result.timings)
    lines{end+1} = sprintf ("  %-22s %6.1f s", result.timings(n).step,
                            result.timings(n).seconds);
  endfor
  lines{end+1} = sprintf ("  %-22s %6.1f s", "total", sum ([result.timings.seconds]));
  lines{end+1} = sprintf ("Files: %s", result.out_dir);
  for n = 1:numel (result.pictures)
    lines{end+1} = sprintf ("Picture: %s", result.pictures{n});
  endfor
  text = [strjoin(lines, "\n"), "\n"];
endfunction

function files = draw_pictures (out, image, truth, prediction, tissues, model,
                                feature_names, start, extent)
  files = {fullfile(out, "overlay.png"), fullfile(out, "oob_error.png"), ...
           fullfile(out, "importance.png")};
  ## The slice through the middle of the crop, across the third axis.
  slice = start(3) + 1 + floor (extent(3) / 2);
  imwrite (overlay_picture (image(:, :, slice), truth(:, :, slice),
                            prediction(:, :, slice), tissues), files{1});

  if (! any (strcmp ("gnuplot", available_graphics_toolkits ())))
    error ("sylva:noGraphics", "the pictures need gnuplot (Debian package gnuplot-nox)");
  endif
  ## gnuplot is the toolkit that prints without a display; its PNG terminal
  ## needs no Ghostscript.
  warning ("off", "Octave:gnuplot-graphics", "local");
  warning ("off", "print:nogs", "local");
  graphics_toolkit ("gnuplot");
  class_names = arrayfun (@(c) sprintf ("label %d", c), model.classes,
                          "UniformOutput", false);
  class_names{model.classes == 0} = "other";

  figure_handle = figure ("visible", "off");
  plot (1:model.ntree, 100 * model.oob.err_rate, "linewidth", 1.5);
  legend ([{"overall"}; class_names(:)], "location", "northeast");
  xlabel ("trees");
  ylabel ("OOB error (%)");
  title ("Out-of-bag error of the forest");
  grid on;
  set (figure_handle, "paperunits", "inches", "paperposition", [0 0 6.4 4]);
  print (figure_handle, "-dpngcairo", "-r100", files{2});
  close (figure_handle);

  figure_handle = figure ("visible", "off");
  accuracy = model.importance(:, strcmp (model.importance_names, "MeanDecreaseAccuracy"));
  gini = model.importance(:, strcmp (model.importance_names, "MeanDecreaseGini"));
  shown_names = strrep (feature_names, "_", " ");
  panels = {accuracy, "Mean decrease in accuracy"; gini, "Mean decrease in Gini"};
  ## Room on the left of each panel for the feature names, on top for titles.
  positions = [0.12 0.12 0.34 0.76; 0.62 0.12 0.34 0.76];
  for k = 1:2
    axes ("position", positions(k, :), "fontsize", 10);
    barh (panels{k, 1});
    set (gca, "ytick", 1:numel (shown_names), "yticklabel", shown_names,
         "ticklabelinterpreter", "none", "ylim", [0.4, numel(shown_names) + 0.6]);
    title (panels{k, 2});
  endfor
  set (figure_handle, "paperunits", "inches", "paperposition", [0 0 9 3.8]);
  print (figure_handle, "-dpngcairo", "-r100", files{3});
  close (figure_handle);
endfunction

## Two panels of the same slice, true labels left and prediction right,
## each label blended in its colour over the gray image; the third axis of
## the file runs up the picture.
function picture = overlay_picture (image, truth, prediction, tissues)
  zoom = 3;
  gap = 4;
  alpha = 0.45;
  colours = [0.15 0.45 1.0; 0.2 0.85 0.3; 1.0 0.6 0.1];
  gray = image / max (max (image(:)), eps);
  panels = {};
  for labels = {truth, prediction}
    rgb = repmat (gray, [1 1 3]);
    for n = 1:numel (tissues)
      mask = labels{1} == tissues(n);
      for c = 1:3
        channel = rgb(:, :, c);
        channel(mask) = (1 - alpha) * channel(mask) + alpha * colours(n, c);
        rgb(:, :, c) = channel;
      endfor
    endfor
    ## Rows of the picture: axis 1 of the volume top to bottom after the
    ## flip; columns: axis 0.
    rgb = flipud (permute (rgb, [2 1 3]));
    panels{end+1} = repelem (rgb, zoom, zoom, 1);
  endfor
  separator = ones (rows (panels{1}), gap, 3);
  picture = uint8 (255 * [panels{1}, separator, panels{2}]);
endfunction

## The full run is tested by the demo smoke test of the test suite; these
## are the checks made before any work starts.
%!error <are not in> sylva_segmentation_demo ("data_dir", tempname ())
%!error <'select' cannot exceed> sylva_segmentation_demo ("subjects", 2, "select", 3)
%!error <whole numbers of at least 1> sylva_segmentation_demo ("ntree", 0)
%!error <unknown option> sylva_segmentation_demo ("trees", 10)
