#pragma once

#include "CustomPopUpWidget.h"
#include "TransFileStateList.h"

#include <QDialog>
#include <QPointer>

// The "Share Link" progress dialog: it starts a share-link upload at once
// and gives way to the shared-links popover when the upload begins. Closing
// it before that asks whether to stop the upload.
class ShareLoadingWidget : public QDialog
{
    Q_OBJECT

public:
    ShareLoadingWidget(const TransFileStateList& files, QWidget* parent);
    ~ShareLoadingWidget() override;

    void showAt(const QPoint& topLeft);

    QObject* transferSender() const { return m_sender; }
    bool hasBegun() const { return m_began; }
    bool isStopped() const { return m_stopped; }
    CustomPopUpWidget* stopQuestion() const { return m_stopQuestion; }

public slots:
    void beginTrans();
    void endTrans();
    void error(const QString& text);
    void recvKey(const QString& key, const QString& link);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();
    bool askToStop();
    bool tryStop();
    void closeStopQuestion();
    void showMessage(const QString& text);

    QPointer<QObject> m_sender;
    bool m_began = false;
    bool m_stopped = false;
    QPointer<CustomPopUpWidget> m_stopQuestion;
};
