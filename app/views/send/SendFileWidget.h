#pragma once

#include "PeerDevInfo.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class CustomButton;
class CustomLoadingLabel;
class QLabel;
class QTextEdit;
class SendFileListUnit;
class TransFileStateList;

// The dialog in which the user gathers files and folders and sends them:
// by key (mode 0; Send hands over to the waiting dialog) or pushed to a known
// device (mode 2; with a comment, and Send starts the push itself).
class SendFileWidget : public QDialog
{
    Q_OBJECT

public:
    static constexpr int SendByKey = 0;
    static constexpr int PushToDevice = 2;
    static constexpr int MaxCommentLength = 200;

    // A push to the device.
    SendFileWidget(const QString& devId, QWidget* parent);
    // A send without a device; the home card passes SendByKey.
    SendFileWidget(int mode, QWidget* parent);
    ~SendFileWidget() override;

    void addFiles(const QStringList& paths);

    int mode() const { return m_mode; }
    SendFileListUnit* listUnit() const { return m_listUnit; }
    CustomButton* sendButton() const { return m_sendButton; }
    QTextEdit* commentEdit() const { return m_commentEdit; }
    QLabel* counterLabel() const { return m_counterLabel; }
    QLabel* titleLabel() const { return m_titleLabel; }
    CustomLoadingLabel* loadingLabel() const { return m_loadingLabel; }
    QString defaultComment() const { return m_defaultComment; }

signals:
    void sigClose();

public slots:
    void sendPushed();
    void cancelPushed();
    void recvSigClose();
    void changeItemCount();
    void textChanged();
    void recvKey(const QString& key, const QString& link);
    void beginTrans();
    void endTrans();
    void error(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildUi();
    QWidget* buildHeader();
    void setCommentVisible(bool visible);
    void setInputEnabled(bool enabled);
    void send(const TransFileStateList& files);

    QString m_devId;
    int m_mode;
    PeerDevInfo m_device;
    QString m_defaultComment;
    SendFileListUnit* m_listUnit = nullptr;
    CustomButton* m_cancelButton = nullptr;
    CustomButton* m_sendButton = nullptr;
    QTextEdit* m_commentEdit = nullptr;
    QLabel* m_commentTitle = nullptr;
    QLabel* m_counterLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    CustomLoadingLabel* m_loadingLabel = nullptr;
    bool m_began = false;
    bool m_cutting = false;
};
