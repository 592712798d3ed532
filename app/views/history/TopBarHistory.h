#pragma once

#include "HistoryInfo.h"

#include <QWidget>

class CustomButton;
class QLabel;
class TopBarSend24Info;

// The header of a history card: the outcome ("Done", "Fail", "Paused" ...),
// or for a working link in the shared-links list its validity, and the
// delete button, which hides the entry and, while someone could still
// download with its key, deletes the key on the service.
class TopBarHistory : public QWidget
{
    Q_OBJECT

public:
    TopBarHistory(const HistoryInfo& info, QWidget* parent);

    void setLoading(bool on);
    // The question the delete button asks for this entry now.
    QString deleteQuestion() const;

    // Null in a share link's header, which shows its validity instead.
    QLabel* stateLabel() const { return m_stateLabel; }
    // A working share link's header in the shared-links list, else null.
    TopBarSend24Info* send24Info() const { return m_send24Info; }
    CustomButton* closeButton() const { return m_closeButton; }
    bool isReceived() const { return m_received; }

public slots:
    void removePushed();
    void recvSigRecvDoneKey(const QString& key);
    void recvSigFinish(const int& state);
    void recvSigError(const int& state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();
    bool inShareLinkList() const;
    bool keyStillDownloadable() const;
    bool keyStillPending() const;

    HistoryInfo m_info;
    bool m_received;
    QLabel* m_stateLabel = nullptr;
    TopBarSend24Info* m_send24Info = nullptr;
    CustomButton* m_closeButton;
};
