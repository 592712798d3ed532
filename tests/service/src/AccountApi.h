#pragma once

namespace ParceloraService {

class PictureStore;
class Router;
class State;

// User accounts (registration, change, deletion) and the device's picture
// upload address; also the control view of the picture store.
class AccountApi
{
public:
    AccountApi(State& state, PictureStore& pictures) : m_state(state), m_pictures(pictures) {}

    void addRoutes(Router& router);

private:
    State& m_state;
    PictureStore& m_pictures;
};

} // namespace ParceloraService
