# The Octave modules are defined here.
