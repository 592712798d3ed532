#pragma once

#include <string>
#include <vector>

namespace ShellCompat {

// Starts programs from inside a host process without a shell and without
// leaving anything for the host to reap.
class ProgramLauncher
{
public:
    // Starts program with the arguments (argv[0] is the program path) as a
    // process of its own session, detached from the caller. Returns whether
    // the start could be attempted; a program that cannot be executed is not
    // reported.
    static bool startDetached(const std::string& program, const std::vector<std::string>& args);
};

} // namespace ShellCompat
