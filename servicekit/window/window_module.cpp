// The window module: dorvik_run_window_program, the one symbol a service looks up.
// The archive is linked whole; this file only makes the module's own object.
