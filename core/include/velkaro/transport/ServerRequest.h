#pragma once

#include "velkaro/transport/ConnectionWatch.h"

#include <microhttpd.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Velkaro {

class EntryTable;
class ServerEntry;

// One HTTP request to the local server, from its request line to its end,
// and the library callbacks that drive it. A request reaches a registration
// only when its target, method and range can be read and fit; then it moves
// bytes and reports what really arrived when it ends.
class ServerRequest
{
public:
    // What the callbacks share: given to the library as their closure.
    struct Context
    {
        EntryTable& table;
        ConnectionWatch& watch;
    };

    // Made when the request line has arrived.
    explicit ServerRequest(const char* uri);

    static void* begun(void* context, const char* uri, MHD_Connection* connection);
    static MHD_Result access(void* context, MHD_Connection* connection, const char* url,
                             const char* method, const char* version, const char* data,
                             size_t* dataSize, void** request);
    static void completed(void* context, MHD_Connection* connection, void** request,
                          MHD_RequestTerminationCode code);
    static void connection(void* context, MHD_Connection* connection, void** socketContext,
                           MHD_ConnectionNotificationCode code);

private:
    MHD_Result open(Context& context, MHD_Connection* connection, const char* method,
                    const char* version);
    MHD_Result openGet(MHD_Connection* connection);
    MHD_Result get(Context& context, MHD_Connection* connection);
    MHD_Result openPut(MHD_Connection* connection);
    MHD_Result put(MHD_Connection* connection, const char* data, size_t* dataSize);
    void end(Context& context, MHD_RequestTerminationCode code);
    // Answers without reaching a registration.
    MHD_Result refuse(MHD_Connection* connection, unsigned int status,
                      const std::string& contentRange = {});
    bool targetHasNul(const char* version) const;

    std::string m_uri;
    // Where the library keeps the target, to find a NUL byte inside it.
    const char* m_rawUri = nullptr;
    ConnectionWatch::Connection* m_connection = nullptr;
    std::shared_ptr<ServerEntry> m_entry;
    std::shared_ptr<ConnectionWatch::Sending> m_sending;
    bool m_get = false;
    bool m_answered = false;
    bool m_bodyComplete = false;
    std::uint64_t m_first = 0;
    std::uint64_t m_end = 0;
    std::uint64_t m_position = 0;
};

} // namespace Velkaro
