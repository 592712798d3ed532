#pragma once

namespace Velkaro {

// Raises how many files the process may hold open (its soft limit) to the
// most the system lets it (the hard limit), as servers do at their start: a
// receive holds every whole file that waits for its folder, and a large one
// holds more of them than the usual soft limit (1024). Nothing here waits
// with select(), which sees no descriptor past that. False when the limit
// stays as it was.
bool raiseOpenFileLimit();
// Gives the calling process back the soft limit the process had before
// raiseOpenFileLimit raised it (nothing when it never did): for a child
// between fork and exec (it only makes one system call), so that a program
// the process starts (a file manager, the updater, an installer) starts
// with the limit the user's session gives, as it would on its own.
void restoreOpenFileLimit();

} // namespace Velkaro
