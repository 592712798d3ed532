/*
 * Shows one button of each pair, switching the selection on clicks. addButton sets the entry's
 * initial look and, for the first eleven entries, connects both buttons to the numbered slot of
 * that position. Each numbered slot calls toggled with its zero-based index, which walks every
 * entry to show the second button only on the selected one.
 */
#include "ToggleButtonManager.h"

#include <QWidget>

namespace {
// The slot at position i selects entry i, so the entries that can be clicked are bounded by this
// table's length.
const char* const kSlots[] = {
    SLOT(firstPushed()), SLOT(secondPushed()), SLOT(thirdPushed()),    SLOT(fourthPushed()),
    SLOT(fifthPushed()), SLOT(sixthPushed()),  SLOT(seventhPushed()),  SLOT(eighthPushed()),
    SLOT(ninthPushed()), SLOT(tenthPushed()),  SLOT(eleventhPushed()),
};
// Eleven slots, so eleven clickable entries.
constexpr int kConnectedEntries = sizeof(kSlots) / sizeof(kSlots[0]);
} // namespace

ToggleButtonManager::ToggleButtonManager() : QObject(nullptr) {}

ToggleButtonManager::~ToggleButtonManager() = default;

void ToggleButtonManager::addButton(QWidget* first, QWidget* second, bool selected)
{
    // Stored even past the eleventh entry, so later entries are still reset by toggled, though
    // their own clicks select nothing.
    m_entries.append(qMakePair(first, second));
    if (first)
        first->setVisible(!selected);
    if (second)
        second->setVisible(selected);
    // n is the new entry's 1-based position: the third entry has n = 3, connects to kSlots[2],
    // thirdPushed, and so calls toggled(2).
    const int n = m_entries.size();
    if (n > kConnectedEntries)
        return;
    // Both buttons of an entry share one slot, so clicking the already selected button keeps it
    // selected.
    if (first)
        connect(first, SIGNAL(clicked()), this, kSlots[n - 1]);
    if (second)
        connect(second, SIGNAL(clicked()), this, kSlots[n - 1]);
}

void ToggleButtonManager::firstPushed()
{
    toggled(0);
}

void ToggleButtonManager::secondPushed()
{
    toggled(1);
}

void ToggleButtonManager::thirdPushed()
{
    toggled(2);
}

void ToggleButtonManager::fourthPushed()
{
    toggled(3);
}

void ToggleButtonManager::fifthPushed()
{
    toggled(4);
}

void ToggleButtonManager::sixthPushed()
{
    toggled(5);
}

void ToggleButtonManager::seventhPushed()
{
    toggled(6);
}

void ToggleButtonManager::eighthPushed()
{
    toggled(7);
}

void ToggleButtonManager::ninthPushed()
{
    toggled(8);
}

void ToggleButtonManager::tenthPushed()
{
    toggled(9);
}

void ToggleButtonManager::eleventhPushed()
{
    toggled(10);
}

void ToggleButtonManager::toggled(int index)
{
    for (int i = 0; i < m_entries.size(); ++i) {
        QWidget* first = m_entries.at(i).first;
        QWidget* second = m_entries.at(i).second;
        if (!first || !second)
            return;
        // Visibility is set on every entry each time, so the previously selected one is restored
        // without being tracked.
        first->setVisible(i != index);
        second->setVisible(i == index);
    }
}
