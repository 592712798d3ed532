#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace ParceloraTest {

// A host of its own for a test: a network namespace with its own loopback and
// no other adapter until the test links it to another host. It is made with
// "ip netns" under a name unique to this test process and deleted when the
// object goes away, together with the adapters inside it. Only what runs in
// these namespaces can reach their addresses, and with no route out of them,
// nothing a test sends there leaves the machine.
//
// Making namespaces needs root (CAP_SYS_ADMIN and CAP_NET_ADMIN) and iproute2.
class NetworkNamespace
{
public:
    // Whether namespaces can be made and entered here; the reason when not.
    // Asked once per process.
    static bool available(std::string& reason);

    // role names the host in the namespace's name. Throws std::runtime_error
    // when the namespace cannot be made.
    explicit NetworkNamespace(const std::string& role);
    ~NetworkNamespace();

    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    const std::string& name() const { return m_name; }

    // Runs "ip -n NAME args..."; throws with ip's message when it fails.
    void ip(const std::vector<std::string>& args) const;
    // Sets a kernel value of this namespace, for example
    // ("net/ipv4/ip_forward", "1").
    void sysctl(const std::string& key, const std::string& value) const;

    // Starts a program inside the namespace (with its own view of
    // /sys/class/net), and runs one to its end.
    std::unique_ptr<ChildProcess> start(const std::string& program,
                                        const std::vector<std::string>& args,
                                        const ChildProcess::Env& env = {}) const;
    ChildProcess::Result run(const std::string& program, const std::vector<std::string>& args,
                             const ChildProcess::Env& env = {}) const;

    // Waits until the adapter is up with a link (the system takes a moment
    // after "ip link set ... up" to say so); false when the time-out passed.
    bool waitUntilRunning(const std::string& adapter,
                          std::chrono::milliseconds timeout = TestDelays::Deadline) const;

    // Joins two hosts with a veth pair: adapter aName in a with the address
    // aCidr ("198.51.100.1/24"), bName in b with bCidr; returns once both ends
    // are up with a link (throws when they do not come up).
    static void link(const NetworkNamespace& a, const std::string& aName, const std::string& aCidr,
                     const NetworkNamespace& b, const std::string& bName, const std::string& bCidr);

    // The calling thread works inside a namespace while this lives: its
    // sockets and the processes it starts are there. Only a thread's network
    // namespace changes; the rest of the process stays where it was.
    class Entered
    {
    public:
        explicit Entered(const NetworkNamespace& target);
        ~Entered();

        Entered(const Entered&) = delete;
        Entered& operator=(const Entered&) = delete;

    private:
        int m_previous = -1;
    };

private:
    std::string m_name;
};

} // namespace ParceloraTest
