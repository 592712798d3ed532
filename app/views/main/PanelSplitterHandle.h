#pragma once

#include <QSplitterHandle>

// A handle of the panel splitter: across a side by side split, a white band
// between two light grey rules; otherwise the style's own handle.
class PanelSplitterHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    PanelSplitterHandle(Qt::Orientation orientation, QSplitter* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
