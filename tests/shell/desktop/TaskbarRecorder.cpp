/*
 * Replaces the task bar indicator for as long as a recorder lives: the factory installed here
 * makes each new indicator a FakeProgress that writes into the recorder's single State, and the
 * destructor installs an empty factory again. Each fake keeps a raw pointer to that State, so the
 * recorder must outlive every indicator it made.
 */
#include "TaskbarRecorder.h"

#include <memory>

namespace {

class FakeProgress : public TaskbarProgress
{
public:
    explicit FakeProgress(TaskbarRecorder::State* state) : m_state(state) {}
    // Showing appends the value in place at that moment to shown. setValue alone never appends, so
    // shown lists what was on display at each showing, not every value.
    void setVisible(bool visible) override
    {
        m_state->visible = visible;
        ++m_state->calls;
        if (visible)
            m_state->shown.append(m_state->value);
    }
    void setRange(int minimum, int maximum) override
    {
        m_state->minimum = minimum;
        m_state->maximum = maximum;
        ++m_state->calls;
    }
    void setValue(int value) override
    {
        m_state->value = value;
        ++m_state->calls;
    }

private:
    TaskbarRecorder::State* m_state;
};

} // namespace

TaskbarRecorder::TaskbarRecorder()
{
    TaskbarProgress::installFactory([this] {
        // Counting creations lets tests check that a start makes exactly one indicator.
        ++state.created;
        return std::make_unique<FakeProgress>(&state);
    });
}

TaskbarRecorder::~TaskbarRecorder()
{
    TaskbarProgress::installFactory({});
}
