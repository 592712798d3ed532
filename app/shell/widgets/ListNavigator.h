#pragma once

// A view whose list the window-wide movement keys can move: the share-link
// popover, the device list and the rooms panel implement it.
class ListNavigator
{
public:
    virtual ~ListNavigator() = default;

    // Whether the keys belong to the view: the keyboard focus is on it, its
    // list, or (where the view holds buttons that a click leaves focused)
    // anywhere inside it.
    virtual bool hasListFocus() const = 0;

    virtual void moveUp() = 0;
    virtual void moveDown() = 0;
    virtual void moveHome() = 0;
    virtual void moveEnd() = 0;
    virtual void movePageUp() = 0;
    virtual void movePageDown() = 0;
};
