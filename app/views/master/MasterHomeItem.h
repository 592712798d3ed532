#pragma once

#include "CustomItem.h"
#include "SendFileWidget.h"

#include <QPointer>

class CustomButton;
class QLabel;
class QLayout;

// The fixed first row of the device list: the account widget and the
// share-link button on a banner, SEND (files by key) and RECEIVE (enter a
// key), and the "Send to Devices" caption with the list's reload button.
class MasterHomeItem : public CustomItem
{
    Q_OBJECT

public:
    // Created on first use; the device list makes it its first row.
    static MasterHomeItem* instance(QWidget* parent = nullptr);
    static void deleteInstance();
    static bool exists();
    ~MasterHomeItem() override;

    SendFileWidget* sendDialog() const { return m_sendDialog; }
    CustomButton* sendButton() const { return m_sendButton; }
    CustomButton* receiveButton() const { return m_receiveButton; }
    CustomButton* reloadButton() const { return m_reloadButton; }
    // The share-link button's place, for the shared-links popover.
    QWidget* shareButton() const { return m_shareButton; }

signals:
    // RECEIVE was pressed: the window opens its "Input Key" dialog.
    void sigReceive();

public slots:
    void sendPushed();
    void recvPushed();
    void reloadPushed();
    void fileListClosed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit MasterHomeItem(QWidget* parent);

    void buildUi();
    CustomButton* makeActionButton(const QString& text, const QString& icon);

    QPointer<SendFileWidget> m_sendDialog;
    CustomButton* m_sendButton = nullptr;
    CustomButton* m_receiveButton = nullptr;
    CustomButton* m_reloadButton = nullptr;
    QWidget* m_shareButton = nullptr;
    QLabel* m_caption = nullptr;

    static MasterHomeItem* s_instance;
};
