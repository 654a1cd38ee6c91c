/* The shared library is built from the internal archive linked whole; CMake
   needs at least one source of its own for the target. */
typedef int freqpreset_export_anchor;
