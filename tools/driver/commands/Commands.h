/*
 * Declares the driver's key, device, nearby, listen, send, receive and raw-request commands. Each
 * takes the shared DriverContext and the words after the command's own name, and returns an exit
 * code.
 */
#pragma once

#include <string>
#include <vector>

// Only declared here, since the commands take it by reference.
class DriverContext;

// Each command returns the process's exit code: 0 on success.
int requestCommand(DriverContext& context, const std::vector<std::string>& args);
int keyCommand(DriverContext& context, const std::vector<std::string>& args);
int devicesCommand(DriverContext& context, const std::vector<std::string>& args);
int nearbyCommand(DriverContext& context, const std::vector<std::string>& args);
int listenCommand(DriverContext& context, const std::vector<std::string>& args);
int sendCommand(DriverContext& context, const std::vector<std::string>& args);
int receiveCommand(DriverContext& context, const std::vector<std::string>& args);
