#pragma once

#include "MainWindowLink.h"

#include <QWidget>

class DimEffect;
class QSplitter;

// The program's one top-level window: the device list and the device rooms
// side by side in a splitter, a dimming overlay over both while the
// share-link popover is open, and the services that live as long as the
// window. Closing hides it to the tray, asks about running transfers, or
// stops those services so that the program can end.
//
// The device list's contents, the services whose answers feed it (the
// account's log-in, the push listener, nearby publishing, the log-in
// retries) and the update check start once the window has been painted for the first time, or
// at the first turn of the event loop when the window starts hidden: a
// large device table then no longer holds the window back.
class MainWidget : public QWidget, public MainWindowLink
{
    Q_OBJECT

public:
    static constexpr int DefaultWidth = 840;
    static constexpr int DefaultHeight = 600;

    // Created on first use; later calls ignore the parent.
    static MainWidget* instance(QWidget* parent = nullptr);
    // The window when it exists, else null; creates nothing.
    static MainWidget* existing();
    static void deleteInstance();
    ~MainWidget() override;

    void showAndActivate() override;
    void setDimmed(bool on);
    bool isDimmed() const;
    QSplitter* splitter() const { return m_splitter; }
    DimEffect* dimEffect() const { return m_dimEffect; }

    // MainWindowLink
    QWidget* window() override { return this; }
    void stopAllAndClose() override;

signals:
    // The deferred start begins (see above); what it needs comes first.
    void deferredStartBegins();
    // The close was accepted: the program is on its way out, and its
    // window's services are about to stop.
    void closing();
    // The close was accepted and the window's services have stopped: the
    // program may end.
    void closed();

public slots:
    void recvSigClose();
    void checkUpdateDone(bool updateAccepted);

protected:
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    explicit MainWidget(QWidget* parent);

    void initLayout();
    DimEffect* createDimEffect();
    void startServices();
    void startDeferredServices();
    void stopServices();

    QSplitter* m_splitter = nullptr;
    DimEffect* m_dimEffect = nullptr;
    bool m_servicesStopped = false;
    bool m_shownOnce = false;
    bool m_paintedOnce = false;
    bool m_deferredStarted = false;

    static MainWidget* s_instance;
};
