#pragma once

#include <string>
#include <vector>

class DriverContext;

// Each command returns the process's exit code: 0 on success.
int requestCommand(DriverContext& context, const std::vector<std::string>& args);
