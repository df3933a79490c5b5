// The cancellation poll of long operations. A loop over many items calls EscapePressed
// between items and stops after the current one when it answers true.
#pragma once

// Marks the start and the end of a long operation. Inside it an Escape, once seen, stays
// reported until the outermost operation ends. Calls nest.
void BeginEscapeWatch();
void EndEscapeWatch();

// True when the user has pressed Escape in the active window (during this call, or since the
// long operation began). Processes pending events meanwhile, so the windows stay painted,
// while user input to the windows is held back until the operation has ended
// (platform/userinput.h).
bool EscapePressed();

// Scope of a long operation.
class TdvEscapeWatch
{
public:
    TdvEscapeWatch() { BeginEscapeWatch(); }
    ~TdvEscapeWatch() { EndEscapeWatch(); }
    TdvEscapeWatch(const TdvEscapeWatch &) = delete;
    TdvEscapeWatch &operator=(const TdvEscapeWatch &) = delete;
};
