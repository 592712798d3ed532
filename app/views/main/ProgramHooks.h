#pragma once

class NativeEventFilter;

// Fills the seams that the flows, the views and the shell's services leave
// open for the program: how a send dialog starts a Sender, where a send by
// key from outside the window waits for its receiver, where its "Share Link"
// opens the share-link dialog, how a pushed key's "Receive" starts a
// Receiver, the proxy's question, the analytics of the core, and who acts on
// a later start's messages and on the session's end.
class ProgramHooks
{
public:
    // The filter may be null (no application object of the program's own).
    static void install(NativeEventFilter* filter);
    // Empties every seam again; the objects they point to may go after this.
    static void remove();
};
