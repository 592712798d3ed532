#pragma once

#include "TestEnvironment.h"

#include <filesystem>
#include <string>

// What a program run logged in its data folder, file after file.
inline std::string programLog(const std::string& dataFolder)
{
    namespace fs = std::filesystem;
    std::string text;
    const std::string folder = dataFolder + "/log";
    if (!fs::exists(folder))
        return text;
    for (const auto& entry : fs::directory_iterator(folder))
        text += ParceloraTest::readFile(entry.path().string());
    return text;
}
