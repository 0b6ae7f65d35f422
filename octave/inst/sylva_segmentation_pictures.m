## -*- texinfo -*-
## @deftypefn {} {@var{files} =} sylva_segmentation_pictures (@var{out_dir}, @var{image}, @var{truth}, @var{forest}, @var{majority}, @var{labels}, @var{model}, @var{feature_names}, @var{region})
## Draw the pictures of an atlas-based segmentation into the folder
## @var{out_dir} and return their paths:
##
## @table @file
## @item overlay.png
## the slice through the middle of the box (@var{region}: 0-based start
## and size, one column per axis) of the 3-D @var{image}, with the labels of
## @var{truth}, of the @var{forest} segmentation and of the @var{majority}
## vote blended in one colour per label, and a legend giving each label's
## Dice score for both;
## @item disagreement.png
## the same slice with the voxels where the forest, and where the majority
## vote, differ from the truth marked in red;
## @item oob_error.png
## the out-of-bag error of @var{model} against the number of trees;
## @item importance.png
## the Gini importance of each feature (@var{feature_names}), and its
## permutation importance when @var{model} holds it.
## @end table
##
## @var{truth}, @var{forest} and @var{majority} are label volumes of the
## size of @var{image}; @var{labels} lists the labels shown (at most six).
## The plots are printed through gnuplot, which needs no display.
## @seealso{sylva_segmentation_demo, sylva_segment, dice_score}
## @end deftypefn

## Pictures of a segmentation: overlay with legend and Dice, disagreement,
## OOB error curve and feature importance.
function files = sylva_segmentation_pictures (out_dir, image, truth, forest, majority, labels,
                                              model, feature_names, region)
  if (nargin != 9)
    print_usage ();
  endif
  caller = "sylva_segmentation_pictures";
  colours = [0.15 0.45 1.0; 0.2 0.85 0.3; 1.0 0.6 0.1; 0.9 0.2 0.8; 0.1 0.8 0.8; 0.9 0.9 0.2];
  if (ndims (image) != 3 || ! isequal (size (truth), size (image))
      || ! isequal (size (forest), size (image)) || ! isequal (size (majority), size (image)))
    error ([caller ":badArgument"], "%s: IMAGE and the label volumes must be 3-D, of one size",
           caller);
  endif
  if (numel (labels) > rows (colours))
    error ([caller ":badArgument"], "%s: at most %d labels can be shown", caller,
           rows (colours));
  endif
  if (! any (strcmp ("gnuplot", available_graphics_toolkits ())))
    error ([caller ":noGraphics"], "%s: the pictures need gnuplot (Debian package gnuplot-nox)",
           caller);
  endif
  ## gnuplot is the toolkit that prints without a display; its PNG terminal
  ## needs no Ghostscript.
  warning ("off", "Octave:gnuplot-graphics", "local");
  warning ("off", "print:nogs", "local");
  graphics_toolkit ("gnuplot");

  ## The slice through the middle of the box, cut to the box and a border
  ## of a few voxels in its plane.
  border = 4;
  slice = region(1, 3) + 1 + floor (region(2, 3) / 2);
  first = max (region(1, 1:2) + 1 - border, 1);
  last = min (region(1, 1:2) + region(2, 1:2) + border, [rows(image), columns(image)]);
  section = @(v) flipud (v(first(1):last(1), first(2):last(2), slice)');
  gray = section (image) / max (max (image(:)), eps);
  files = {fullfile(out_dir, "overlay.png"), fullfile(out_dir, "disagreement.png"), ...
           fullfile(out_dir, "oob_error.png")};
  forest_dice = dice_score (forest, truth, labels);
  majority_dice = dice_score (majority, truth, labels);

  panels = {section(truth), "true labels";
            section(forest), sprintf("forest (mean Dice %.3f)", mean (forest_dice));
            section(majority), sprintf("majority vote (mean Dice %.3f)", mean (majority_dice))};
  legend_text = arrayfun (@(n) sprintf ("label %g: Dice %.3f forest, %.3f vote", labels(n),
                                        forest_dice(n), majority_dice(n)),
                          1:numel (labels), "UniformOutput", false);
  draw_panels (files{1}, gray, panels, @(p) blend (gray, p, labels, colours), labels,
               colours(1:numel (labels), :), legend_text);

  red = [1 0.1 0.1];
  panels = {section(forest != truth), "forest";
            section(majority != truth), "majority vote"};
  for n = 1:rows (panels)
    panels{n, 2} = sprintf ("%s: %d voxels differ", panels{n, 2}, nnz (panels{n, 1}));
  endfor
  draw_panels (files{2}, gray, panels, @(p) blend (gray, p, 1, red), 1, red,
               {"differs from the truth"});

  figure_handle = figure ("visible", "off");
  class_names = arrayfun (@(c) sprintf ("label %g", c), model.classes, "UniformOutput", false);
  class_names(model.classes == 0) = {"other"};
  plot (1:model.ntree, 100 * model.oob.err_rate, "linewidth", 1.5);
  legend ([{"overall"}; class_names(:)], "location", "northeast");
  xlabel ("trees");
  ylabel ("OOB error (%)");
  title ("Out-of-bag error of the forest");
  grid on;
  set (figure_handle, "paperunits", "inches", "paperposition", [0 0 6.4 4]);
  print (figure_handle, "-dpngcairo", "-r100", files{3});
  close (figure_handle);

  ## The Gini importance always, the permutation importance where computed.
  files{4} = fullfile (out_dir, "importance.png");
  figure_handle = figure ("visible", "off");
  gini = model.importance(:, strcmp (model.importance_names, "MeanDecreaseGini"));
  panels = {gini, "Mean decrease in Gini"};
  accuracy_column = strcmp (model.importance_names, "MeanDecreaseAccuracy");
  if (any (accuracy_column))
    panels = [{model.importance(:, accuracy_column), "Mean decrease in accuracy"}; panels];
  endif
  shown_names = strrep (feature_names, "_", " ");
  ## Room on the left of each panel for the feature names, on top for titles.
  share = 1 / rows (panels);
  for k = 1:rows (panels)
    axes ("position", [(k - 0.75) * share, 0.1, 0.7 * share, 0.8], "fontsize", 9);
    barh (panels{k, 1});
    set (gca, "ytick", 1:numel (shown_names), "yticklabel", shown_names,
         "ticklabelinterpreter", "none", "ylim", [0.4, numel(shown_names) + 0.6]);
    title (panels{k, 2});
  endfor
  set (figure_handle, "paperunits", "inches", "paperposition", [0 0 5 * rows(panels), 5]);
  print (figure_handle, "-dpngcairo", "-r100", files{4});
  close (figure_handle);
endfunction

## The gray slice with each label of SECTION blended in its colour.
function rgb = blend (gray, section, labels, colours)
  alpha = 0.45;
  rgb = repmat (gray, [1 1 3]);
  for n = 1:numel (labels)
    mask = section == labels(n);
    for c = 1:3
      channel = rgb(:, :, c);
      channel(mask) = (1 - alpha) * channel(mask) + alpha * colours(n, c);
      rgb(:, :, c) = channel;
    endfor
  endfor
endfunction

## One row of image panels with titles, and a legend of coloured squares.
function draw_panels (file, gray, panels, colour_of, labels, colours, legend_text)
  count = rows (panels);
  figure_handle = figure ("visible", "off");
  width = 0.9 / count;
  for n = 1:count
    axes ("position", [0.05 + (n - 1) * width, 0.2, width * 0.96, 0.68]);
    image (colour_of (panels{n, 1}));
    axis image off;
    title (panels{n, 2}, "fontsize", 11);
  endfor
  ## The legend belongs to an empty axes under the panels.
  axes ("position", [0.05 0.02 0.9 0.12], "visible", "off");
  hold on;
  handles = zeros (1, numel (labels));
  for n = 1:numel (labels)
    handles(n) = plot (NaN, NaN, "s", "markersize", 10, "markerfacecolor", colours(n, :),
                       "markeredgecolor", colours(n, :));
  endfor
  legend (handles, legend_text, "location", "north", "orientation", "horizontal");
  legend ("boxoff");
  set (figure_handle, "paperunits", "inches", "paperposition", [0 0 4.2 * count, 5]);
  print (figure_handle, "-dpngcairo", "-r100", file);
  close (figure_handle);
endfunction

%!function remove_folder (folder)
%!  confirm_recursive_rmdir (false, "local");
%!  rmdir (folder, "s");
%!endfunction

%!test
%! ## Four readable pictures from a small case; the importance picture with
%! ## and without the permutation importance.
%! folder = tempname ();
%! mkdir (folder);
%! cleanup = onCleanup (@() remove_folder (folder));
%! [i, j, k] = ndgrid (1:20, 18:-1:1, 1:8);
%! truth = 4 * (i > 5 & i < 15) + (j > 9 & i > 5 & i < 15);
%! forest = truth;
%! forest(6, :, :) = 0;
%! model = struct ("classes", [0; 4; 5], "ntree", 3, "oob", struct ("err_rate", rand (3, 4)),
%!                 "importance", rand (2, 2),
%!                 "importance_names", {{"MeanDecreaseAccuracy", "MeanDecreaseGini"}});
%! for names = {model.importance_names, {"MeanDecreaseGini"}}
%!   model.importance_names = names{1};
%!   model.importance = rand (2, numel (names{1}));
%!   files = sylva_segmentation_pictures (folder, i + j, truth, forest, 0 * truth, [4 5],
%!                                        model, {"a", "b"}, [2 2 1; 16 14 6]);
%!   assert (numel (files), 4);
%!   for f = 1:4
%!     picture = imread (files{f});
%!     assert (size (picture, 3), 3);
%!     assert (rows (picture) > 100);
%!   endfor
%! endfor

%!error <of one size> sylva_segmentation_pictures (tempdir, ones (3, 3, 3), ones (3, 3, 2), ones (3, 3, 3), ones (3, 3, 3), 1, struct (), {}, [0 0 0; 3 3 3])
%!error <at most 6 labels> sylva_segmentation_pictures (tempdir, ones (3, 3, 3), ones (3, 3, 3), ones (3, 3, 3), ones (3, 3, 3), 1:7, struct (), {}, [0 0 0; 3 3 3])
