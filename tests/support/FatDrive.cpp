#include "FatDrive.h"

#include "WaitUntil.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ParceloraTest {

namespace {

bool isMounted(const std::string& path)
{
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == path)
            return true;
    }
    return false;
}

} // namespace

FatDrive::FatDrive(const std::string& work, Mount mount) : m_path(work + "/fat")
{
    const std::string image = work + "/fat.img";
    std::filesystem::create_directories(m_path);
    // Clusters of 8 KiB, past a page: fusefat puts the bytes that regrow a
    // file cut to a whole number of clusters into its last cluster kept, and
    // a resume cuts a file to the page its notes vouch for.
    const auto made = ChildProcess::run("mkfs.vfat", {"-s", "16", "-C", image, "65536"});
    if (made.exitCode != 0) {
        m_problem = "no FAT image can be made here (mkfs.vfat, from dosfstools): " + made.err;
        return;
    }
    const std::string options =
        std::string(mount == Mount::ReadOnly ? "ro" : "rw+") + ",attr_timeout=0,entry_timeout=0";
    m_daemon = std::make_unique<ChildProcess>(
        "fusefat", std::vector<std::string>{"-f", "-o", options, image, m_path});
    const bool mounted = waitUntil(
        [&] { return isMounted(m_path) || m_daemon->waitForExit(std::chrono::milliseconds(0)); });
    if (!mounted || !isMounted(m_path)) {
        m_problem =
            "no FAT image can be mounted here (fusefat, and FUSE): " + m_daemon->stderrText();
        m_daemon.reset();
    }
}

FatDrive::~FatDrive()
{
    if (!m_daemon)
        return;
    resume();
    ChildProcess::run("umount", {"--lazy", m_path});
}

void FatDrive::stall()
{
    if (m_daemon)
        m_daemon->signal(SIGSTOP);
}

void FatDrive::resume()
{
    if (m_daemon)
        m_daemon->signal(SIGCONT);
}

} // namespace ParceloraTest
