/*
 * Makes network namespaces with the ip program, named prefix, process id, counter and role, so a
 * later test process can delete those whose owner is gone. available() probes once per process: it
 * makes a namespace, runs a program in it and enters it. Programs run inside through "ip netns
 * exec", and Entered moves only the calling thread with setns and moves it back on destruction.
 */
#include "NetworkNamespace.h"

#include "WaitUntil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace ParceloraTest {

namespace {

constexpr const char* NamePrefix = "parcelora-";
constexpr const char* NamespaceFolder = "/run/netns/";

// Closes its descriptor unless release() hands it over, so Entered's constructor leaks none when
// it throws.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

ChildProcess::Result runIp(const std::vector<std::string>& args)
{
    // Every ip call is given 30 seconds.
    return ChildProcess::run("ip", args, {}, std::chrono::seconds(30));
}

std::string describe(const std::vector<std::string>& args)
{
    std::string text = "ip";
    for (const std::string& arg : args)
        text += " " + arg;
    return text;
}

void runIpOrThrow(const std::vector<std::string>& args)
{
    const ChildProcess::Result r = runIp(args);
    if (r.exitCode != 0)
        throw std::runtime_error(describe(args) + " failed (" + std::to_string(r.exitCode) +
                                 "): " + r.err);
}

// A test process that was killed could not delete its namespaces; the next
// one does, for every owner that is gone. The names carry the owner's id.
void removeAbandoned()
{
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(NamespaceFolder), &::closedir);
    // Without the folder there is nothing to clean up.
    if (!folder)
        return;
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name.rfind(NamePrefix, 0) != 0)
            continue;
        const std::string rest = name.substr(std::strlen(NamePrefix));
        // strtol stops at the dash after the id: "parcelora-4242-3-probe" gives 4242. A name with
        // no digits there gives 0 and is skipped.
        const pid_t owner = static_cast<pid_t>(std::strtol(rest.c_str(), nullptr, 10));
        // Signal 0 only asks whether the process exists. Only ESRCH marks the owner as gone; EPERM
        // means it exists, so its namespaces stay.
        if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH)
            abandoned.push_back(name);
    }
    // Names are collected first, so the folder does not change while readdir walks it.
    for (const std::string& name : abandoned)
        runIp({"netns", "delete", name});
}

} // namespace

bool NetworkNamespace::available(std::string& reason)
{
    static std::once_flag once;
    static bool usable = false;
    static std::string why;
    // The result and reason are kept in statics, and later calls return them without probing
    // again.
    std::call_once(once, [] {
        removeAbandoned();
        try {
            NetworkNamespace probe("probe");
            // Checks that "ip netns exec" works, not only "ip netns add".
            const ChildProcess::Result inside = probe.run("true", {});
            if (inside.exitCode != 0)
                throw std::runtime_error("ip netns exec failed: " + inside.err);
            // Checks setns on a real namespace. The destructor moves the thread back at once, then
            // the probe namespace is deleted.
            NetworkNamespace::Entered entered(probe);
            usable = true;
        } catch (const std::exception& error) {
            why = error.what();
        }
    });
    reason = why;
    return usable;
}

NetworkNamespace::NetworkNamespace(const std::string& role)
{
    static std::atomic<int> counter{0};
    // The process id keeps names apart between test processes, and the atomic counter keeps them
    // apart between objects and threads in one process.
    m_name = NamePrefix + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + role;
    const ChildProcess::Result r = runIp({"netns", "add", m_name});
    // An exit code of 127 is reported as ip missing.
    if (r.exitCode == 127)
        throw std::runtime_error("the ip program (iproute2) is missing");
    if (r.exitCode != 0)
        throw std::runtime_error("ip netns add failed (" + std::to_string(r.exitCode) +
                                 "): " + r.err);
    try {
        // A new namespace's loopback starts down. If it cannot be raised, the namespace is deleted
        // so no orphan is left.
        ip({"link", "set", "lo", "up"});
    } catch (...) {
        runIp({"netns", "delete", m_name});
        throw;
    }
}

NetworkNamespace::~NetworkNamespace()
{
    // Never throws from the destructor; a failure is only printed.
    const ChildProcess::Result r = runIp({"netns", "delete", m_name});
    if (r.exitCode != 0)
        std::cerr << "cannot delete the network namespace " << m_name << ": " << r.err;
}

void NetworkNamespace::ip(const std::vector<std::string>& args) const
{
    // "-n NAME" makes ip act inside this namespace.
    std::vector<std::string> all = {"-n", m_name};
    all.insert(all.end(), args.begin(), args.end());
    runIpOrThrow(all);
}

void NetworkNamespace::sysctl(const std::string& key, const std::string& value) const
{
    // Run inside the namespace, so sysctl changes this namespace's values, not the host's.
    const ChildProcess::Result r = run("sysctl", {"-q", "-w", key + "=" + value});
    if (r.exitCode != 0)
        throw std::runtime_error("sysctl " + key + " in " + m_name + " failed: " + r.err);
}

std::unique_ptr<ChildProcess> NetworkNamespace::start(const std::string& program,
                                                      const std::vector<std::string>& args,
                                                      const ChildProcess::Env& env) const
{
    std::vector<std::string> all = {"netns", "exec", m_name, program};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>("ip", all, env);
}

ChildProcess::Result NetworkNamespace::run(const std::string& program,
                                           const std::vector<std::string>& args,
                                           const ChildProcess::Env& env) const
{
    std::unique_ptr<ChildProcess> child = start(program, args, env);
    // A program that reads stdin sees its end instead of waiting forever.
    child->closeStdin();
    ChildProcess::Result r;
    const auto code = child->waitForExit(std::chrono::seconds(120));
    // -1 when 120 seconds passed first. The child is destroyed on return, which kills it.
    r.exitCode = code ? *code : -1;
    r.out = child->stdoutText();
    r.err = child->stderrText();
    return r;
}

void NetworkNamespace::link(const NetworkNamespace& a, const std::string& aName,
                            const std::string& aCidr, const NetworkNamespace& b,
                            const std::string& bName, const std::string& bCidr)
{
    // The veth pair is made in a, and its peer end is moved into b by the same command.
    a.ip({"link", "add", aName, "type", "veth", "peer", "name", bName, "netns", b.name()});
    a.ip({"addr", "add", aCidr, "dev", aName});
    b.ip({"addr", "add", bCidr, "dev", bName});
    a.ip({"link", "set", aName, "up"});
    b.ip({"link", "set", bName, "up"});
    // Both ends are checked, because each one reports its link on its own.
    if (!a.waitUntilRunning(aName) || !b.waitUntilRunning(bName))
        throw std::runtime_error("the link " + aName + " - " + bName + " did not come up");
}

bool NetworkNamespace::waitUntilRunning(const std::string& adapter,
                                        std::chrono::milliseconds timeout) const
{
    // The link state reaches the flags a little after the change that caused
    // it; asking again at a short interval only bounds how soon it is seen.
    return waitUntil(
        [&] {
            const ChildProcess::Result r =
                runIp({"-n", m_name, "-o", "link", "show", "dev", adapter});
            // The flags are the text before '>', as in "<BROADCAST,MULTICAST,UP,LOWER_UP>". The
            // comma in ",UP" keeps "LOWER_UP" alone from matching. Without a '>', the whole output
            // is searched.
            const std::string flags = r.out.substr(0, r.out.find('>'));
            return r.exitCode == 0 && flags.find(",UP") != std::string::npos &&
                   flags.find("LOWER_UP") != std::string::npos &&
                   r.out.find("state UP") != std::string::npos;
        },
        timeout);
}

NetworkNamespace::Entered::Entered(const NetworkNamespace& target)
{
    // setns acts on the calling thread, so that thread's own namespace is opened to return to
    // later.
    FileDescriptor previous(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
    FileDescriptor wanted(::open((NamespaceFolder + target.name()).c_str(), O_RDONLY | O_CLOEXEC));
    if (previous.get() < 0 || wanted.get() < 0)
        throw std::runtime_error("cannot open the network namespaces: " +
                                 std::string(std::strerror(errno)));
    if (::setns(wanted.get(), CLONE_NEWNET) != 0)
        throw std::runtime_error("cannot enter " + target.name() + ": " + std::strerror(errno));
    // Ownership is kept only after setns succeeded. On any throw above, both descriptors close.
    m_previous = previous.release();
}

NetworkNamespace::Entered::~Entered()
{
    // Acts on the thread that runs it, so the object must be destroyed on the thread that made it.
    if (::setns(m_previous, CLONE_NEWNET) != 0)
        std::cerr << "cannot leave the network namespace: " << std::strerror(errno) << "\n";
    ::close(m_previous);
}

} // namespace ParceloraTest
