## Private helper of the sylva package: reads a text file.
##
## TEXT = read_text_file (CALLER, FILENAME) returns the whole content of
## FILENAME as a char row.  A file that cannot be opened raises
## CALLER:cannotRead naming it and the system's reason.

function text = read_text_file (caller, filename)
  [fid, msg] = fopen (filename, "r");
  if (fid < 0)
    error ([caller ":cannotRead"], "%s: cannot read '%s': %s", caller, filename, msg);
  endif
  text = fread (fid, Inf, "char=>char")';
  fclose (fid);
endfunction
