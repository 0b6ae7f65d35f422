## Private helper of the sylva package: the engine and threads options of
## forest_train, forest_predict and forest_merge.
##
## [ENGINE, THREADS] = check_engine_options (CALLER, OPTS, PARALLEL_ONLY)
## reads OPTS, a struct from parse_options.  OPTS.engine, where the caller
## offers a choice, must be "parallel" or "exact" (any case) and comes back
## in lower case; without that field the engine is "parallel".  With the
## exact engine, each option named in the cellstr PARALLEL_ONLY that the
## user gave (OPTS.given_) is refused.  OPTS.threads must be one whole
## number of at least 1 and comes back as a double.  Bad values raise
## CALLER:badOption.

function [engine, threads] = check_engine_options (caller, opts, parallel_only)
  engine = "parallel";
  if (isfield (opts, "engine"))
    if (! ischar (opts.engine) || ! any (strcmpi (opts.engine, {"parallel", "exact"})))
      error ([caller ":badOption"], "%s: 'engine' must be \"parallel\" or \"exact\"", caller);
    endif
    engine = lower (opts.engine);
  endif
  if (strcmp (engine, "exact"))
    for name = parallel_only
      if (opts.given_.(name{1}))
        error ([caller ":badOption"],
               ["%s: '%s' needs the parallel engine; the exact engine runs the modules ", ...
                "sylvafit and sylvavote as they are (one thread, seeded from the clock)"],
               caller, name{1});
      endif
    endfor
  endif
  threads = check_count (caller, "threads", opts.threads, 1);
  if (! isscalar (threads))
    error ([caller ":badOption"], "%s: 'threads' must be a scalar", caller);
  endif
endfunction
