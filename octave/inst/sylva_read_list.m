## -*- texinfo -*-
## @deftypefn {} {@var{paths} =} sylva_read_list (@var{filename})
## Read an @code{atlasprep} list file (for example the chosen-subject lists
## written by @code{atlasprep SubSel}) as a 1 x N cellstr of paths: the
## whitespace-separated tokens of the file, in order.
## @seealso{sylva_write_list, sylva_read_region}
## @end deftypefn

## Reads an atlasprep list file.
function paths = sylva_read_list (filename)
  if (nargin != 1)
    print_usage ();
  endif
  text = read_text_file ("sylva_read_list", filename);
  paths = strsplit (strtrim (text), {" ", "\t", "\n", "\r", "\v", "\f"});
  paths = paths(! cellfun ("isempty", paths));
  if (isempty (paths))
    paths = cell (1, 0);
  endif
endfunction

%!test
%! ## Tokens across blanks, tabs and CR LF line ends, as atlasprep reads them.
%! file = tempname ();
%! cleanup = onCleanup (@() delete (file));
%! fid = fopen (file, "w");
%! fprintf (fid, "a.nii\r\nb.nii  c.nii\t\n\nd.nii");
%! fclose (fid);
%! assert (sylva_read_list (file), {"a.nii", "b.nii", "c.nii", "d.nii"});

%!error <cannot read> sylva_read_list (tempname ())
