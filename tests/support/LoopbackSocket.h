#pragma once

namespace ParceloraTest {

// A listening TCP socket on 127.0.0.1 at a free port (close-on-exec); port
// receives the port. Throws std::runtime_error when none can be had.
int listenOnLoopback(int& port);

} // namespace ParceloraTest
