#pragma once

#include <QList>
#include <QObject>
#include <QPair>

class QWidget;

// Turns pairs of buttons into a one-of-many selector: each entry shows its
// first button while it is not selected and its second button while it is.
// Clicks of the first eleven entries select them; the owner reacts to the
// buttons' own clicked() signals. The buttons are not owned.
class ToggleButtonManager : public QObject
{
    Q_OBJECT

public:
    ToggleButtonManager();
    ~ToggleButtonManager() override;

    void addButton(QWidget* first, QWidget* second, bool selected);
    int count() const { return m_entries.size(); }

public slots:
    void firstPushed();
    void secondPushed();
    void thirdPushed();
    void fourthPushed();
    void fifthPushed();
    void sixthPushed();
    void seventhPushed();
    void eighthPushed();
    void ninthPushed();
    void tenthPushed();
    void eleventhPushed();
    // Selects the entry at index; any other index unselects every entry. An
    // entry with a missing button ends the walk: later entries keep their look.
    void toggled(int index);

private:
    QList<QPair<QWidget*, QWidget*>> m_entries;
};
