#pragma once

namespace ParceloraService {

class PushChannels;
class Router;

// The push server under "/push/v1/": "get" hands a device its waiting
// notifications, "sub" is the long poll that returns when one arrives (or
// with 504 after the hold time). Also the control view of the channels.
class PushServerApi
{
public:
    explicit PushServerApi(PushChannels& channels) : m_channels(channels) {}

    void addRoutes(Router& router);

private:
    PushChannels& m_channels;
};

} // namespace ParceloraService
