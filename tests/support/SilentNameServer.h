#pragma once

#include <string>
#include <vector>

namespace ParceloraTest {

// A name server that takes every query and answers none, as on a network that
// has just gone away: a UDP socket on port 53 of a loopback address of its
// own. A program started through command() knows no other name server, with
// the resolver options given ("timeout:30 attempts:1"), and reads a hosts
// file of the test's: the machine's own, plus the names given to name(),
// which are found at 127.0.0.1 until forgetNames(). A name that is not there
// waits for the silent server as long as the options say.
//
// The program sees these files in place of the system's in a mount namespace
// of its own: that takes root (CAP_SYS_ADMIN) and util-linux's unshare.
class SilentNameServer
{
public:
    // Whether a program can be given these files here; the reason when not.
    // Asked once per process.
    static bool available(std::string& reason);

    // Throws std::runtime_error when no loopback address takes the socket.
    explicit SilentNameServer(const std::string& resolverOptions);
    ~SilentNameServer();

    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    // From now on the name is found at 127.0.0.1 without asking the server.
    void name(const std::string& host);
    // From now on the names are asked of the server, which never answers.
    void forgetNames();

    // The program and arguments that run program with args against this
    // server.
    std::vector<std::string> command(const std::string& program,
                                     const std::vector<std::string>& args) const;

private:
    void writeHosts() const;

    int m_socket = -1;
    std::string m_address;
    std::string m_folder;
    std::string m_systemHosts;
    std::vector<std::string> m_names;
};

} // namespace ParceloraTest
