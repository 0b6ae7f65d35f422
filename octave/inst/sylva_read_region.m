## -*- texinfo -*-
## @deftypefn {} {[@var{start}, @var{size}] =} sylva_read_region (@var{filename}, @var{axes})
## Read a region file of @code{atlasprep} (written by @code{Bounding}) for
## images of @var{axes} axes (2 or 3): the first @var{axes} numbers are the
## 0-based start index, the next @var{axes} the size; both are returned as
## row vectors.  @code{Bounding} writes an empty box (no voxel in its
## label range) with negative sizes; they are returned as they are.
## @seealso{sylva_write_region, sylva_read_list}
## @end deftypefn

## Reads an atlasprep region file.
function [start, extent] = sylva_read_region (filename, axes)
  if (nargin != 2)
    print_usage ();
  endif
  caller = "sylva_read_region";
  if (! isnumeric (axes) || ! isscalar (axes) || ! any (axes == [2 3]))
    error ([caller ":badArgument"], "%s: AXES must be 2 or 3", caller);
  endif
  numbers = sscanf (read_text_file (caller, filename), "%d");
  if (numel (numbers) < 2 * axes)
    error ([caller ":badRegion"], "%s: '%s' holds %d numbers, not %d", caller, filename,
           numel (numbers), 2 * axes);
  endif
  start = numbers(1:axes)';
  extent = numbers(axes+1:2*axes)';
endfunction

%!test
%! ## Bounding's empty box, and extra numbers after the region.
%! file = tempname ();
%! cleanup = onCleanup (@() delete (file));
%! fid = fopen (file, "w");
%! fprintf (fid, "9997 9997 -19994 -19994 7\n");
%! fclose (fid);
%! [start, extent] = sylva_read_region (file, 2);
%! assert ([start, extent], [9997 9997 -19994 -19994]);

%!test
%! file = tempname ();
%! cleanup = onCleanup (@() delete (file));
%! fid = fopen (file, "w");
%! fprintf (fid, "1 2 3 4 5\n");
%! fclose (fid);
%! fail ("sylva_read_region (file, 3)", "holds 5 numbers, not 6");

%!error <cannot read> sylva_read_region (tempname (), 3)
%!error <AXES must be 2 or 3> sylva_read_region (tempname (), 4)
