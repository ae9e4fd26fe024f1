// Ending a run on SIGINT, SIGTERM or SIGHUP the way a user expects: the
// output loop sees the signal between frames and finishes as after an
// error (whole frames only, the log complete, --stats written), with the
// status shells expect (128 + the signal's number).  Should the run not get
// there soon (its input or its reader stalled), or a second signal come,
// the process ends at once, but only after any write of the output in
// progress has ended, so the output still ends on a whole frame.
#ifndef TRELVANE_CLI_SIGNALS_H
#define TRELVANE_CLI_SIGNALS_H

#include <functional>
#include <string>

namespace signals {

// Takes the signals over.  Call once, before any thread starts, so that
// they all leave the signals to the one thread that waits for them.
void start();

// The signal received so far; 0 for none.
int received();

// 128 + the signal's number.
int exit_status(int sig);

// "SIGINT", "SIGTERM", "SIGHUP".
std::string name(int sig);

// What the process does when it must end at once: make the output whole
// and stop it (see Writer::hold).  Called on the signal thread; empty for
// nothing.  The run keeps it set while its output is open.
void on_forced_exit(std::function<void()> f);

}  // namespace signals

#endif
