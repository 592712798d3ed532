#pragma once

#include "ChildProcess.h"

#include <string>

namespace ParceloraTest {

// An X server of the test's own: it picks a free display and names it.
class XDisplay
{
public:
    XDisplay()
        : m_server("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"})
    {
        const auto line = m_server.waitForLine([](const std::string& text) {
            return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        });
        if (line)
            m_name = ":" + *line;
    }
    const std::string& name() const { return m_name; }

private:
    ChildProcess m_server;
    std::string m_name;
};

} // namespace ParceloraTest
