#pragma once

// Ends the application's event loop cleanly (windows closed, volume saved, database closed)
// when the process receives SIGTERM, SIGINT or SIGHUP, as at a system shutdown, instead of
// dying in the middle of whatever it was doing. Call once, after the QApplication exists.
void QuitOnTerminationSignals();
