#pragma once

#include <QWidget>

class CustomList;

// A painted scroll indicator for the CustomList it is a child of: a 6 px bar
// whose length and place follow the list's vertical scroll bar.
class CustomScrollBar : public QWidget
{
    Q_OBJECT

public:
    explicit CustomScrollBar(QWidget* parent);
    ~CustomScrollBar() override;

    int handleLength() const;
    int handlePosition() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CustomList* m_list;
};
