#pragma once

#include <QWidget>

class QLabel;

// An arrow and "Unread Message", centred between two light rules.
class UnReadLineCoreItem : public QWidget
{
    Q_OBJECT

public:
    explicit UnReadLineCoreItem(QWidget* parent);
    ~UnReadLineCoreItem() override;

    QLabel* textLabel() const { return m_textLabel; }
    QLabel* arrowLabel() const { return m_arrowLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_textLabel;
    QLabel* m_arrowLabel;
};
