// The plug-in library is the filter library with its entry point kept: the
// link pulls avisynth_c_plugin_init (and what it reaches) out of the archive,
// and hidden visibility leaves it the only exported symbol.
