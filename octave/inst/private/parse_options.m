## Private helper of the sylva package: reads name/value pairs.
##
## OPTS = parse_options (CALLER, DEFAULTS, ARGS) starts from the struct
## DEFAULTS and overwrites each field named in the cell ARGS, which holds
## name/value pairs.  Names are matched without regard to case.  A field
## that the caller set is also listed in OPTS.given_ (a struct of logical
## flags), so that callers can tell an explicit value from a default.

function opts = parse_options (caller, defaults, args)
  if (mod (numel (args), 2) != 0)
    error ([caller ":badOptions"],
           "%s: options must come as name/value pairs", caller);
  endif
  opts = defaults;
  names = fieldnames (defaults);
  given = cell2struct (num2cell (false (numel (names), 1)), names, 1);
  for k = 1:2:numel (args)
    name = args{k};
    if (! ischar (name) || ! isrow (name))
      error ([caller ":badOptions"],
             "%s: option name %d is not a string", caller, (k + 1) / 2);
    endif
    match = find (strcmpi (name, names));
    if (isempty (match))
      error ([caller ":unknownOption"], "%s: unknown option '%s'", caller, name);
    endif
    opts.(names{match}) = args{k + 1};
    given.(names{match}) = true;
  endfor
  opts.given_ = given;
endfunction
