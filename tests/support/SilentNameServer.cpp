/*
 * Holds a UDP socket on port 53 of a per-process loopback address that nothing here reads from or
 * answers, and writes a resolv.conf naming that address plus a hosts file into a test folder.
 * command() builds a line that bind-mounts both files over the system's inside a private mount
 * namespace before running the program. name() and forgetNames() rewrite the hosts file in place,
 * so an already running program sees the change. available() runs that command once with true to
 * learn whether the namespace can be had.
 */
#include "SilentNameServer.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace ParceloraTest {

namespace {

// Puts the test's files in place of the system's for the program alone, then
// becomes the program.
constexpr const char* Launcher = "mount --bind \"$1\" /etc/resolv.conf && "
                                 "mount --bind \"$2\" /etc/hosts && shift 2 && exec \"$@\"";

// Returns the machine's hosts text, ending in a newline so that the lines writeHosts appends start
// on lines of their own.
std::string systemHosts()
{
    std::ifstream in("/etc/hosts");
    std::ostringstream text;
    text << in.rdbuf();
    std::string hosts = text.str();
    if (!hosts.empty() && hosts.back() != '\n')
        hosts += '\n';
    return hosts;
}

} // namespace

bool SilentNameServer::available(std::string& reason)
{
    static std::once_flag once;
    static bool usable = false;
    static std::string why;
    // The probe's outcome and reason are kept in statics, so later callers get the same answer
    // without running unshare again.
    std::call_once(once, [] {
        try {
            SilentNameServer probe("timeout:1 attempts:1");
            const std::vector<std::string> command = probe.command("true", {});
            const ChildProcess::Result r = ChildProcess::run(
                command.front(), std::vector<std::string>(command.begin() + 1, command.end()));
            // A non-zero exit means unshare or a bind mount failed, and the child's error text
            // becomes the reason.
            if (r.exitCode != 0)
                throw std::runtime_error("a mount namespace of its own was refused (" +
                                         std::to_string(r.exitCode) + "): " + r.err);
            usable = true;
        } catch (const std::exception& error) {
            why = error.what();
        }
    });
    reason = why;
    return usable;
}

SilentNameServer::SilentNameServer(const std::string& resolverOptions)
    : m_folder(TestEnvironment::makeTempDir("resolver")), m_systemHosts(systemHosts())
{
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // An address of this process's own, so that parallel tests do not meet;
    // another one when it is taken all the same.
    const unsigned pid = static_cast<unsigned>(::getpid());
    for (unsigned attempt = 0; attempt < 64 && m_address.empty(); ++attempt) {
        const unsigned spread = pid * 64 + attempt;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl((127u << 24) | (53u << 16) | (spread & 0xffffu));
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
            m_address = text;
        } else if (errno != EADDRINUSE) {
            const std::string why = std::strerror(errno);
            ::close(m_socket);
            throw std::runtime_error("cannot take port 53 of a loopback address: " + why);
        }
    }
    if (m_address.empty()) {
        ::close(m_socket);
        throw std::runtime_error("every loopback address tried has port 53 taken");
    }
    // resolverOptions goes verbatim onto the options line, so "timeout:1 attempts:1" is what the
    // program's resolver obeys.
    writeFile(m_folder + "/resolv.conf",
              "nameserver " + m_address + "\noptions " + resolverOptions + "\n");
    writeHosts();
}

SilentNameServer::~SilentNameServer()
{
    ::close(m_socket);
}

void SilentNameServer::name(const std::string& host)
{
    m_names.push_back(host);
    writeHosts();
}

void SilentNameServer::forgetNames()
{
    m_names.clear();
    writeHosts();
}

void SilentNameServer::writeHosts() const
{
    // Written in place: the program sees this very file as /etc/hosts, and
    // its resolver reads it again for every name.
    std::string hosts = m_systemHosts;
    for (const std::string& host : m_names)
        hosts += "127.0.0.1 " + host + "\n";
    writeFile(m_folder + "/hosts", hosts);
}

std::vector<std::string> SilentNameServer::command(const std::string& program,
                                                   const std::vector<std::string>& args) const
{
    // sh -c runs Launcher with $0 set to sh, $1 to the resolv.conf, $2 to the hosts file, and then
    // the program and its args, which the script execs after shift 2.
    std::vector<std::string> all = {
        "unshare", "--mount", "--propagation",           "private",           "sh",   "-c",
        Launcher,  "sh",      m_folder + "/resolv.conf", m_folder + "/hosts", program};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

} // namespace ParceloraTest
