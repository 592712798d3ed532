#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ParceloraTest {

// A file server on 127.0.0.1 that answers what a test tells it per path, the
// way a lying peer would: the raw answer (status line, headers, body) goes out
// in pieces, and before a piece the server may wait for something the test
// names (bytes having reached the client's file, say), so that a pause falls
// where the test wants it without any fixed delay. Connections are served one
// after another, each closed after its answer.
class ScriptedFileServer
{
public:
    struct Piece
    {
        std::string bytes;
        // Runs before the piece goes out; the answer is cut off when it
        // returns false.
        std::function<bool()> before;
    };
    using Answer = std::vector<Piece>;

    // The request heads seen for a path, in order.
    struct Request
    {
        std::string head;
        bool hasRange = false;
    };

    ScriptedFileServer();
    ~ScriptedFileServer();

    ScriptedFileServer(const ScriptedFileServer&) = delete;
    ScriptedFileServer& operator=(const ScriptedFileServer&) = delete;

    // Every request for path gets answer.
    void serve(const std::string& path, Answer answer);
    std::string url(const std::string& path) const;
    std::vector<Request> requests(const std::string& path) const;

    // A whole answer of status with body, its length announced as length
    // (the body's own length when negative), in one piece.
    static std::string reply(int status, const std::string& body, long long length = -1,
                             const std::string& extraHeaders = {});

private:
    void run();
    void answer(int client);

    int m_fd = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, std::vector<Request>> m_requests;
    std::thread m_thread;
};

} // namespace ParceloraTest
