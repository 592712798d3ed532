#pragma once

#include "TestDelays.h"

#include <chrono>
#include <string>

namespace ParceloraTest {

// Every test process runs in a private folder tree: HOME, the XDG folders,
// TMPDIR and the registry root all point inside it, so no test reads or writes
// the real home folder and parallel test processes never share state.
class TestEnvironment
{
public:
    // Creates the tree and points the environment at it. Called once by main().
    static void setUp();
    // Removes the tree unless PARCELORA_KEEP_TEST_DIR is set.
    static void tearDown();

    // Empties HOME, the XDG config, data and cache folders and the registry
    // root: what an earlier case of the same process stored there (settings,
    // databases, logs) is gone, as for a case that runs in its own process.
    static void resetUserFolders();

    // The root of this process's private tree.
    static const std::string& root();
    // A fresh, empty folder inside the private tree.
    static std::string makeTempDir(const std::string& prefix = "case");

    // The programs built by this project live here.
    static std::string binDir() { return PARCELORA_BIN_DIR; }
    static std::string libDir() { return PARCELORA_LIB_DIR; }
    static std::string sourceDir() { return PARCELORA_SOURCE_DIR; }

    // A TCP port on 127.0.0.1 that was free a moment ago, for servers (nginx,
    // tinyproxy) that must be told their port up front.
    static int freeLoopbackPort();
};

// Waits until something accepts TCP connections on 127.0.0.1:port.
bool waitForPort(int port, std::chrono::milliseconds timeout = TestDelays::Deadline);

// Whole-file helpers used throughout the suites.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

} // namespace ParceloraTest
