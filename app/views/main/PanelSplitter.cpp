/*
 * Makes each handle the splitter creates a PanelSplitterHandle of its orientation.
 */
#include "PanelSplitter.h"

#include "PanelSplitterHandle.h"

PanelSplitter::PanelSplitter(QWidget* parent) : QSplitter(parent) {}

QSplitterHandle* PanelSplitter::createHandle()
{
    return new PanelSplitterHandle(orientation(), this);
}
