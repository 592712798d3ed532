#pragma once

class QWidget;

// The shared-links popover as the cards inside it and the message dialog
// reach it. The popover belongs to a library above them, so it registers
// itself here while it exists. A card that ran a modal message calls
// restoreIfVisible afterwards: the message took the focus, and the popover
// has to come back in front of the window it floats over.
class SharePopoverLink
{
public:
    virtual ~SharePopoverLink() = default;

    virtual QWidget* popover() = 0;

    // Activates the popover and shows it again on the next event-loop turn.
    virtual void activateAndShow() = 0;
    // The same, only while the popover is visible.
    virtual void restoreIfVisible() = 0;

    // The registered popover, or null.
    static SharePopoverLink* current();
    // Not owned; null removes the registration.
    static void install(SharePopoverLink* link);
    // restoreIfVisible of the registered popover, if any.
    static void restore();
    // Where a message opens: over the popover while it is shown, else over
    // the main window. A message that belongs to the main window is kept in
    // front by the window manager together with that window, which then
    // covers the popover and the message with it.
    static QWidget* messageParent();
};
