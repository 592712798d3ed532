#pragma once

namespace Velkaro {

// Raises how many files the process may hold open (its soft limit) to the
// most the system lets it (the hard limit), as servers do at their start: a
// receive holds every whole file that waits for its folder, and a large one
// holds more of them than the usual soft limit (1024). Nothing here waits
// with select(), which sees no descriptor past that. False when the limit
// stays as it was.
bool raiseOpenFileLimit();

} // namespace Velkaro
