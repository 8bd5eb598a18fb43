#pragma once
// This library's own connections to the X server (the editor's window, the message box, the
// cursor). Xlib's default handlers end the whole process on an X error and when a connection is
// lost (the server gone, the client killed with xkill); the plug-in lives in its host's process,
// so its connections are taken under handlers of its own:
// - an X error on one of them is recorded (LastX11Error) and otherwise ignored;
// - a lost connection sets the owner's flag, and the Xlib call that found the loss returns. From
//   then on the display may only be closed: its owner checks the flag and sends nothing more, and
//   never waits inside Xlib (XNextEvent on an empty queue does not come back from a lost one);
// - a connection lost while it is being opened (the server gone between its set-up and its first
//   answers) makes the open fail, as for a display that is not there, and sets the flag. Xlib
//   neither returns from such an open nor frees what it built: each open runs on a thread of its
//   own, and one that lost its connection stays blocked, with that memory, for the process's life.
// Connections that are not ours keep the handlers installed before. The handlers are the
// process's: installed as the first of our connections opens, and the earlier ones are put back
// once the last has closed, so a host that unloads the plug-in is not left calling code that is
// gone.
//
// Threads: any; a display and its lost flag belong to the one thread that uses them.

struct _XDisplay;

// Opens displayName (null: $DISPLAY) under our handlers; null when there is no display, or when the
// connection was lost while it opened (*lost is then true). *lost becomes true when the connection
// is lost; it must outlive the connection.
_XDisplay* OpenOwnX11Display(const char* displayName, bool* lost);
// Closes a display opened by OpenOwnX11Display (lost or not).
void CloseOwnX11Display(_XDisplay* display);
// Opens displayName as OpenOwnX11Display does (null, with *lost true, where the connection was lost
// while it opened), for a caller that takes the display under handlers of its own (a host's
// connection): our handlers stand only while it opens. Closed with XCloseDisplay.
_XDisplay* OpenX11DisplayForItsOwner(const char* displayName, bool* lost);

// The code of the last X error on one of our connections (0: none since the last clear). Errors
// arrive when the server answers: XSync before reading it.
int LastX11Error();
void ClearX11Error();
