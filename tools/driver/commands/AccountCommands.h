#pragma once

#include <string>
#include <vector>

class DriverContext;

// The device's registration, the user's session and account, and the
// device's picture. Each returns the process's exit code: 0 on success.
int registerCommand(DriverContext& context, const std::vector<std::string>& args);
int loginCommand(DriverContext& context, const std::vector<std::string>& args);
int logoutCommand(DriverContext& context, const std::vector<std::string>& args);
int updateDeviceCommand(DriverContext& context, const std::vector<std::string>& args);
int accountCommand(DriverContext& context, const std::vector<std::string>& args);
int pictureCommand(DriverContext& context, const std::vector<std::string>& args);
