#pragma once

#include <memory>

class CustomPopUpWidget;

// Runs the common message dialog for whoever called its exec(). Nothing is
// installed in the program, which shows the dialog modally; tests install a
// presenter that reads the message and answers it, so code that asks the user
// can be driven without a modal loop.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;

    // Answers the dialog (through its slots or keys) before returning.
    virtual void present(CustomPopUpWidget& dialog) = 0;

    // The installed presenter, or null for the modal dialog.
    static MessagePresenter* current();
    // An empty pointer restores the modal dialog.
    static void install(std::unique_ptr<MessagePresenter> presenter);
};
