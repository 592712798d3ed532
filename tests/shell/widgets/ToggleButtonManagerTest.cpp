/*
 * Tests ToggleButtonManager with one pair of buttons per entry: the first button of a pair shows
 * while the entry is off, the second while it is on. Selector builds the pairs in one window and
 * reads back which entry is selected. The cases add pairs with an initial state, then select
 * entries by clicking or by calling toggled, and check which entry, if any, ends up selected.
 */
#include "ToggleButtonManager.h"
#include "WidgetTestSupport.h"

#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Pairs of plain buttons in one window; hidden-ness is the visible state.
struct Selector
{
    // The window owns every button, so they are all deleted with the Selector.
    explicit Selector(int n)
    {
        for (int i = 0; i < n; ++i) {
            first.push_back(new QPushButton(QString("off %1").arg(i), &window));
            second.push_back(new QPushButton(QString("on %1").arg(i), &window));
        }
    }
    // The index of the one selected entry, -1 for none, -2 for a broken state.
    int selected() const
    {
        int found = -1;
        for (size_t i = 0; i < first.size(); ++i) {
            // A pair with both buttons shown or both hidden is in neither state.
            if (first[i]->isHidden() == second[i]->isHidden())
                return -2;
            if (!second[i]->isHidden()) {
                // A second selected entry is as broken as a mismatched pair.
                if (found != -1)
                    return -2;
                found = int(i);
            }
        }
        return found;
    }
    QWidget window;
    std::vector<QPushButton*> first;
    std::vector<QPushButton*> second;
};

} // namespace

TEST(ToggleButtonManager, AddingShowsEachEntryInItsLook)
{
    Selector s(3);
    ToggleButtonManager manager;
    manager.addButton(s.first[0], s.second[0], false);
    manager.addButton(s.first[1], s.second[1], true);
    manager.addButton(s.first[2], s.second[2], false);
    // Only the entry added with true is selected.
    EXPECT_EQ(s.selected(), 1);
}

TEST(ToggleButtonManager, AClickSelectsItsEntryAndUnselectsTheOthers)
{
    Selector s(11);
    ToggleButtonManager manager;
    for (int i = 0; i < 11; ++i)
        manager.addButton(s.first[i], s.second[i], i == 0);
    s.window.show();
    for (int i : {4, 10, 0, 7}) {
        // Clicking an entry's off button selects it.
        QTest::mouseClick(s.first[i], Qt::LeftButton);
        EXPECT_EQ(s.selected(), i);
    }
    // Clicking the selected look keeps it selected.
    QTest::mouseClick(s.second[7], Qt::LeftButton);
    EXPECT_EQ(s.selected(), 7);
}

TEST(ToggleButtonManager, ATwelfthEntryIsToggledButItsClicksAreNotHeard)
{
    Selector s(12);
    ToggleButtonManager manager;
    for (int i = 0; i < 12; ++i)
        manager.addButton(s.first[i], s.second[i], i == 2);
    s.window.show();
    // A click on the twelfth entry leaves entry 2 selected, yet calling toggled(11) directly
    // selects the twelfth.
    QTest::mouseClick(s.first[11], Qt::LeftButton);
    EXPECT_EQ(s.selected(), 2);
    manager.toggled(11);
    EXPECT_EQ(s.selected(), 11);
}

TEST(ToggleButtonManager, AnIndexOutsideTheListUnselectsEverything)
{
    Selector s(3);
    ToggleButtonManager manager;
    for (int i = 0; i < 3; ++i)
        manager.addButton(s.first[i], s.second[i], i == 1);
    for (int index : {-1, 3, 99}) {
        // Entry 1 is selected again before each index, so every out-of-range index is checked from
        // a selected state.
        manager.toggled(1);
        manager.toggled(index);
        EXPECT_EQ(s.selected(), -1) << index;
    }
}

TEST(ToggleButtonManager, AMissingButtonEndsTheWalk)
{
    Selector s(3);
    ToggleButtonManager manager;
    manager.addButton(s.first[0], s.second[0], false);
    // Entry 1 is added with a null first button.
    manager.addButton(nullptr, s.second[1], false);
    manager.addButton(s.first[2], s.second[2], true);
    // Selecting entry 0 shows its on button, but entry 2, past the null, keeps its selected look.
    manager.toggled(0);
    EXPECT_FALSE(s.second[0]->isHidden());
    // The entry after the gap keeps its look.
    EXPECT_FALSE(s.second[2]->isHidden());
    EXPECT_TRUE(s.first[2]->isHidden());
}
