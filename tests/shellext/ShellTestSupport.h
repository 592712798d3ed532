#pragma once

#include "TestDelays.h"
#include "compat/Menu.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace ShellExtTest {

// Writes a key's ".values" file the way docs/registry-store.md spells it,
// independently of the extension's own store code. keyPath uses "/".
void writeRawValues(const std::string& registryRoot, const std::string& hive,
                    const std::string& keyPath,
                    const std::vector<std::pair<std::string, std::string>>& stringValues);

// Waits until count argument records exist in the folder (see ArgvRecorder)
// and returns them, oldest file name first; fewer when the time-out passed.
std::vector<std::vector<std::string>>
waitForRecords(const std::string& dir, std::size_t count,
               std::chrono::milliseconds timeout = ParceloraTest::TestDelays::Deadline);

// The menu as lines: "---" for a separator, "[id] text" for an item, with
// " +bitmap", " +checkmarks" and " >" (submenu) marks; submenu items follow
// their parent, indented by two blanks.
std::vector<std::string> describeMenu(const ShellCompat::Menu& menu);

} // namespace ShellExtTest
