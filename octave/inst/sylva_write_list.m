## -*- texinfo -*-
## @deftypefn {} {} sylva_write_list (@var{filename}, @var{paths})
## Write the cellstr @var{paths} to @var{filename}, one path per line, as
## the list files of @code{atlasprep} expect (image-info list of
## @code{Extract}: input and output paths in turn; label-map list of
## @code{Bounding}; image and label lists of @code{SubSel}).
##
## atlasprep reads list files as whitespace-separated tokens, so a path
## holding whitespace is refused (@code{sylva_write_list:badPath}).
## @seealso{sylva_read_list, sylva_write_region}
## @end deftypefn

## Writes an atlasprep list file.
function sylva_write_list (filename, paths)
  if (nargin != 2)
    print_usage ();
  endif
  if (! iscellstr (paths))
    error ("sylva_write_list:badArgument", "sylva_write_list: PATHS must be a cellstr");
  endif
  blank = find (cellfun (@(p) isempty (p) || any (isspace (p)), paths), 1);
  if (! isempty (blank))
    error ("sylva_write_list:badPath",
           "sylva_write_list: path %d ('%s') is empty or holds whitespace, which atlasprep's lists cannot hold",
           blank, paths{blank});
  endif
  write_text_file ("sylva_write_list", filename, sprintf ("%s\n", paths{:}));
endfunction

%!test
%! file = tempname ();
%! cleanup = onCleanup (@() delete (file));
%! sylva_write_list (file, {"/a/b.nii", "c.mha"});
%! assert (fileread (file), "/a/b.nii\nc.mha\n");
%! assert (sylva_read_list (file), {"/a/b.nii", "c.mha"});
%! sylva_write_list (file, {});
%! assert (sylva_read_list (file), cell (1, 0));

%!error <holds whitespace> sylva_write_list (tempname (), {"a b.nii"})
%!error <is empty> sylva_write_list (tempname (), {"a.nii", ""})
%!error <cellstr> sylva_write_list (tempname (), "a.nii")
%!error <cannot write> sylva_write_list (fullfile (tempname (), "x", "list.txt"), {"a"})
