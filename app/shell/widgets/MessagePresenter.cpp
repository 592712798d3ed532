/*
 * Keeps the installed presenter in a function-local static, so installing another one, or an empty
 * pointer, deletes the previous presenter.
 */
#include "MessagePresenter.h"

namespace {
std::unique_ptr<MessagePresenter>& installed()
{
    static std::unique_ptr<MessagePresenter> presenter;
    return presenter;
}
} // namespace

MessagePresenter* MessagePresenter::current()
{
    return installed().get();
}

void MessagePresenter::install(std::unique_ptr<MessagePresenter> presenter)
{
    installed() = std::move(presenter);
}
