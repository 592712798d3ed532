#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class QPushButton;

// The small popup of a device entry: "Send Files" pushes files to the
// device, "Remove" takes a recent device out of the list. Entries that do
// not apply are left out; a menu without entries does not open.
class MasterMenu : public QWidget
{
    Q_OBJECT

public:
    enum Entries
    {
        None = 0,
        SendFiles = 1,
        Remove = 2,
        Both = 3,
    };

    MasterMenu(const QString& devId, bool ownDevice, const QPoint& globalPos, QWidget* parent);
    ~MasterMenu() override;

    void popup();

    int entries() const { return m_entries; }
    QPushButton* sendButton() const { return m_sendButton; }
    QPushButton* removeButton() const { return m_removeButton; }
    bool closesOnWheel() const { return m_wheelClose; }

public slots:
    void sendPushed();
    void removePushed();
    void recvWheel();
    void recvWheelCloseEnable();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int computeEntries() const;
    QPushButton* makeEntry(const QString& text, const char* slot);

    QString m_devId;
    bool m_ownDevice;
    QPoint m_position;
    int m_width = 100;
    int m_entries = None;
    int m_height = 32;
    bool m_wheelClose = false;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_removeButton = nullptr;
};
