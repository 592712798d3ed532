#pragma once

#include <QSplitter>

// The splitter between the device list and the rooms. Its handles paint
// themselves: a style sheet on the splitter would put every widget of both
// panels, down to each card of a long room, under style-sheet handling.
class PanelSplitter : public QSplitter
{
    Q_OBJECT

public:
    explicit PanelSplitter(QWidget* parent);

protected:
    QSplitterHandle* createHandle() override;
};
