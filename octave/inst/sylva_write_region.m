## -*- texinfo -*-
## @deftypefn {} {} sylva_write_region (@var{filename}, @var{start}, @var{size})
## Write a region file of @code{atlasprep} (read by @code{Extract} and
## @code{Fill}): the 0-based start index and the size of a box of voxels,
## one whole number per axis each (2 or 3 axes), on one line.
## @seealso{sylva_read_region, sylva_write_list}
## @end deftypefn

## Writes an atlasprep region file.
function sylva_write_region (filename, start, extent)
  if (nargin != 3)
    print_usage ();
  endif
  caller = "sylva_write_region";
  if (! isnumeric (start) || ! isnumeric (extent) || numel (start) != numel (extent)
      || ! any (numel (start) == [2 3]) || any (fix (start(:)) != start(:))
      || any (fix (extent(:)) != extent(:)) || any (extent(:) < 0))
    error ([caller ":badRegion"],
           "%s: START and SIZE must hold 2 or 3 whole numbers each, SIZE not negative",
           caller);
  endif
  write_text_file (caller, filename, [sprintf("%d ", start, extent), "\n"]);
endfunction

%!test
%! file = tempname ();
%! cleanup = onCleanup (@() delete (file));
%! sylva_write_region (file, [-2 0 7], [10 20 1]);
%! assert (fileread (file), "-2 0 7 10 20 1 \n");
%! [start, extent] = sylva_read_region (file, 3);
%! assert ([start; extent], [-2 0 7; 10 20 1]);

%!error <whole numbers> sylva_write_region (tempname (), [0 0 0], [1 2])
%!error <whole numbers> sylva_write_region (tempname (), [0.5 0], [1 2])
%!error <SIZE not negative> sylva_write_region (tempname (), [0 0], [1 -2])
