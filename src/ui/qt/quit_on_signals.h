#pragma once

namespace daduzo {

// SIGTERM, SIGINT and SIGHUP (a session ending, a service manager stopping the
// program, Ctrl+C) end the event loop as a normal exit does, so that
// everything is destroyed in order: the activity log's file is removed then.
// A second signal finds the default action back and ends the process at once.
// Needs a QCoreApplication; call once, on the user-interface thread.
void QuitOnTerminationSignals();

}  // namespace daduzo
