## Builds atlas libraries of real anatomy from one labelled brain: the
## inia19 macaque template (T1 and NeuroMaps parcellation, Debian's
## mricron-data), whose structures caudate, putamen, pallidum and thalamus
## are merged from the parcellation's nuclei.
##
## A subject is one hemisphere (the right one mirrored onto the left) cut as
## an axial slab of SLICES slices taken every 4th slice of the 0.5 mm
## template (2 mm apart, as in clinical scans). A target is the slab of one
## hemisphere at one level; its library holds the slabs 2 and 6 template
## slices (1 and 3 mm) above and below it, from both hemispheres. No library
## subject contains a slice of its target, and no whole-slice shift turns one
## into the target, so the subjects differ from the target by real anatomy:
## the neighbouring cross-sections and the other hemisphere.
##
## Writes every target and subject as NIfTI files under FOLDER and returns a
## struct array with, per target: name, level, hemisphere, target, truth,
## images and labelmaps (paths).
function cases = real_anatomy_library (t1_file, labels_file, folder, levels)
  t1 = double (image_read (t1_file));
  parcellation = double (image_read (labels_file));
  structures = structure_map (parcellation);
  half = columns_half (size (t1, 1));
  hemispheres = {t1(1:half, :, :), one_side(structures(1:half, :, :), 0)
                 t1(end:-1:end-half+1, :, :), one_side(structures(end:-1:end-half+1, :, :), 4)};
  geometry = struct ("spacing", [0.5 0.5 2], "origin", [0 0 0], "direction", eye (3));
  slices = 6;
  offsets = [-6 -2 2 6];
  hemisphere_names = {"left", "right"};
  if (! exist (folder, "dir"))
    mkdir (folder);
  endif
  cases = struct ("name", {}, "level", {}, "hemisphere", {}, "target", {}, "truth", {},
                  "images", {}, "labelmaps", {});
  for level = levels(:)'
    for h = 1:2
      name = sprintf ("%s_%d", hemisphere_names{h}, level);
      entry.name = name;
      entry.level = level;
      entry.hemisphere = hemisphere_names{h};
      [entry.target, entry.truth] = write_slab (folder, name, hemispheres(h, :), level, slices,
                                                geometry);
      entry.images = {};
      entry.labelmaps = {};
      for source = [h, 3 - h]
        for d = offsets
          subject = sprintf ("%s_s%s_%+d", name, hemisphere_names{source}, d);
          [entry.images{end+1}, entry.labelmaps{end+1}] = ...
            write_slab (folder, subject, hemispheres(source, :), level + d, slices, geometry);
        endfor
      endfor
      cases(end+1) = entry;
    endfor
  endfor
endfunction

## Merged structures: 1 caudate, 2 putamen, 3 pallidum, 4 thalamus on the
## left, the same plus 4 on the right, 0 elsewhere.
function map = structure_map (parcellation)
  caudate = 82;
  putamen = 98;
  pallidum = [162 489 490];
  thalamus = [497 92 95 96 137 101 114 116 117 130 152 136 165 177 178 186 273 287 321 325 ...
              326 328 433 499 122 123];
  right = 1000;
  sets = {caudate, putamen, pallidum, thalamus};
  map = zeros (size (parcellation), "uint8");
  for s = 1:numel (sets)
    map(ismember (parcellation, sets{s})) = s;
    map(ismember (parcellation, sets{s} + right)) = s + numel (sets);
  endfor
endfunction

function half = columns_half (width)
  half = floor (width / 2);
endfunction

## The structures of one side (codes FIRST+1..FIRST+4) as 1..4, all else 0.
function map = one_side (map, first)
  keep = map > first & map <= first + 4;
  map(keep) -= first;
  map(! keep) = 0;
endfunction

function [image_file, label_file] = write_slab (folder, name, hemisphere, level, slices, geometry)
  take = level + 4 * (0:slices-1);
  image_file = fullfile (folder, [name "_t1.nii.gz"]);
  label_file = fullfile (folder, [name "_labels.nii.gz"]);
  if (! exist (image_file, "file"))
    image_write (image_file, single (hemisphere{1}(:, :, take)), geometry);
    image_write (label_file, uint8 (hemisphere{2}(:, :, take)), geometry);
  endif
endfunction
