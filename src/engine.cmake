# The engine's object libraries are defined here.
