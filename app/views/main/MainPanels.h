#pragma once

#include <memory>

class QWidget;

// The two panels the main window places side by side (the device list and
// the device rooms) and the share-link popover over them. They live in
// libraries of their own; the program registers them here before the window
// is built. Without them the window is an empty frame.
class MainPanels
{
public:
    virtual ~MainPanels() = default;

    // The device list, created with the window as its parent.
    virtual QWidget* deviceList(QWidget* window) = 0;
    // The device rooms, created with the window as its parent.
    virtual QWidget* rooms(QWidget* window) = 0;
    virtual void initDeviceList() = 0;
    virtual void initRooms() = 0;
    // Wires the panels' selection and device signals to each other.
    virtual void connectPanels() = 0;
    // Hides the share-link popover (and the dimming) when it is open.
    virtual void hideShareView() = 0;
    // Deletes the device list, the rooms and the share-link popover, those
    // that exist.
    virtual void deletePanels() = 0;

    // The registered panels, or null.
    static MainPanels* current();
    // An empty pointer removes them.
    static void install(std::unique_ptr<MainPanels> panels);
};
