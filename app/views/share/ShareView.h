#pragma once

#include "ListNavigator.h"
#include "SharePopoverLink.h"
#include "TransFileStateList.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class CustomButton;
class QWindow;
class ShareState;
class SlaveViewList;
class TransTaskItem;

// The "Shared Links" popover: a frameless panel beside the device list's
// home card, over the dimmed window, that lists the running share-link
// uploads and the earlier share links. It is hidden, never closed, between
// uses.
class ShareView : public QDialog, public ListNavigator, public SharePopoverLink
{
    Q_OBJECT

public:
    static constexpr int PopoverWidth = 374;
    // The left edge of the body; the tab with the state button lies left of it.
    static constexpr int BodyLeft = 41;

    static ShareView* instance();
    static void deleteInstance();
    static bool exists();
    ~ShareView() override;

    // The widget whose top-right corner the popover opens beside (the home
    // card of the device list); not owned.
    static void setAnchor(QWidget* anchor);
    // How the popover dims and undims the main window; none by default.
    static void setDimmer(std::function<void(bool dimmed)> dimmer);

    void hidePopover();
    void hideIfVisible();
    void showLater();
    QWidget* popover() override { return this; }
    void activateAndShow() override;
    void restoreIfVisible() override;

    // A card for a share-link upload that starts; the popover opens.
    TransTaskItem* addTransTask(const TransFileStateList& files);
    // The finished share link's history entry joins the list.
    void addHistoryItem(int mainId);
    bool isTransferring() const;
    void stopAllTransfers();

    SlaveViewList* list() const { return m_list; }
    ShareState* stateButton() const { return m_stateButton; }
    CustomButton* deleteButton() const { return m_deleteButton; }

    bool hasListFocus() const override;
    void moveUp() override;
    void moveDown() override;
    void moveHome() override;
    void moveEnd() override;
    void movePageUp() override;
    void movePageDown() override;

public slots:
    void show();
    void delPushed();
    void recvRemovedItem();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ShareView();

    void buildUi();
    void setDimmed(bool dimmed);
    // The active window changed: active is another window of this program,
    // or null when another program took over.
    void activeWindowChanged(QWindow* active);
    bool pointerOnBody() const;

    SlaveViewList* m_list = nullptr;
    ShareState* m_stateButton = nullptr;
    CustomButton* m_deleteButton = nullptr;

    static ShareView* s_instance;
};
