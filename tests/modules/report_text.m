## Prints around two training calls on the process's standard output: the
## first with progress off prints no report, the second (progress every 5
## of 12 trees) ends with the driver's report. CTest matches the output.
[X, y, cat, K] = load_dataset ("weka_iris");
args = fit_arguments (X, y, K, cat);
args{4} = 12;
args{5} = 2;
printf ("quiet:");
fflush (stdout);
sylvafit (args{:});
printf ("end\n");
fflush (stdout);
args{10}(module_options ("trace")) = 5;
progress = evalc ("sylvafit (args{:});");
printf ("done\n");
