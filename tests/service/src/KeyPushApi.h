#pragma once

namespace ParceloraService {

class DeviceDirectory;
class PushChannels;
class PushedKeys;
class Router;
class TransferStore;

// What a device does with keys besides creating and using them: deleting its
// own ("key/delete"), pushing one to another device ("key/push"), and, on the
// receiving device, looking up ("key/push/query") and answering
// ("key/push/reply") a key pushed to it. A push lands on the target's push
// channel as "recv_key".
class KeyPushApi
{
public:
    KeyPushApi(TransferStore& transfers, PushedKeys& pushes, PushChannels& channels,
               const DeviceDirectory& directory)
        : m_transfers(transfers), m_pushes(pushes), m_channels(channels), m_directory(directory)
    {
    }

    void addRoutes(Router& router);

private:
    TransferStore& m_transfers;
    PushedKeys& m_pushes;
    PushChannels& m_channels;
    const DeviceDirectory& m_directory;
};

} // namespace ParceloraService
