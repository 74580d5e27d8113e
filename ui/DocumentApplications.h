#pragma once
// Whether this desktop has an application for a document, as the window asks it: a MIME
// type found to have one is remembered for the run, so it costs one question to the
// desktop. A type without one is asked again next time: the user may set one up meanwhile.
//
// The type comes from the shared MIME database, read in this process. The default
// application of a type comes from the desktop's own tool (xdg-mime), which runs as a child
// process; while it answers, the window's event loop goes on (timers, painting, the
// tick), holding back only the user's input, and after two seconds without an answer the
// document counts as one without an application.

#include <QString>

// The answer for an existing file (a local path). Window thread only.
bool DesktopHasApplicationFor(const QString& path);
