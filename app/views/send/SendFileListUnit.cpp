/*
 * Builds the send dialog's file picker. The Files, Folder and Reset buttons, drag and drop, and a
 * click on the empty view all feed paths into addLoop. addLoop looks at each path aside through
 * PathProbe, then addLooked adds rows on the GUI thread, pumping the event loop every ten rows.
 * m_busy rises when an add starts and falls when its rows are in, and changeItemCount is emitted
 * at both points and whenever rows go. showList swaps the empty view for the list and summary, and
 * refreshView chooses between them by the row count. collectFiles later walks the listed paths
 * aside to produce the file states for sending.
 */
#include "SendFileListUnit.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "CustomPopUpWidget.h"
#include "FileChooser.h"
#include "FileCollector.h"
#include "GlobalConfig.h"
#include "PathProbe.h"
#include "SendEmptyListView.h"
#include "SendFileItem.h"
#include "SendFileList.h"
#include "SendTotalFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Rows added between two looks at the event loop while a long list comes in.
constexpr int kRefreshEvery = 10;

} // namespace

SendFileListUnit::SendFileListUnit(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 10, 8);
    buttons->setSpacing(10);
    buttons->setAlignment(Qt::AlignRight);
    const auto separator = [this]() {
        auto* label = new QLabel(QStringLiteral("|"), this);
        label->setFont(CustomFont(13.0).font());
        label->setStyleSheet(QStringLiteral("color: #000000"));
        return label;
    };
    buttons->addLayout(
        makeTextButton(tr("Files"), SLOT(addFilesPushed()))->wrapInHBoxLayout(Qt::AlignCenter));
    buttons->addWidget(separator());
    buttons->addLayout(
        makeTextButton(tr("Folder"), SLOT(addFolderPushed()))->wrapInHBoxLayout(Qt::AlignCenter));
    buttons->addWidget(separator());
    buttons->addLayout(
        makeTextButton(tr("Reset"), SLOT(resetPushed()))->wrapInHBoxLayout(Qt::AlignCenter));
    outer->addLayout(buttons, 0);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    m_list = new SendFileList(this);
    m_list->hide();
    m_emptyView = new SendEmptyListView(this);
    connect(m_emptyView, SIGNAL(addFilesPushed()), this, SLOT(addFilesPushed()));
    middle->addWidget(m_list);
    middle->addWidget(m_emptyView);
    outer->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    m_total = new SendTotalFile(this);
    m_total->hide();
    bottom->addWidget(m_total);
    outer->addLayout(bottom, 0);

    m_list->setTotalFile(m_total);
}

SendFileListUnit::~SendFileListUnit() = default;

CustomButton* SendFileListUnit::makeTextButton(const QString& text, const char* slot)
{
    auto* button = new CustomButton(this);
    button->setTextPixmaps(text, CustomFont(10.0).font(), QColor(0, 0, 0), QColor(198, 198, 198),
                           Qt::AlignCenter, 0);
    button->setHandCursor(true);
    // These are string-based SIGNAL/SLOT connections, so the slot name is matched at run time, not
    // checked at compile time.
    connect(button, SIGNAL(clicked()), this, slot);
    return button;
}

int SendFileListUnit::count() const
{
    return m_list ? m_list->count() : 0;
}

QList<QFileInfo> SendFileListUnit::entries() const
{
    QList<QFileInfo> infos;
    if (!m_list)
        return infos;
    for (CustomItem* item : m_list->customItems()) {
        // qobject_cast skips any list item that is not a file row.
        if (auto* row = qobject_cast<SendFileItem*>(item))
            infos.append(row->fileInfo());
    }
    return infos;
}

void SendFileListUnit::collectFiles(QObject* context,
                                    std::function<void(const TransFileStateList&)> done) const
{
    // Walked from the paths: the rows' entries fill their caches on this
    // thread.
    QStringList paths;
    for (const QFileInfo& entry : entries())
        paths.append(entry.absoluteFilePath());
    // The work lambda copies the paths and a collector, so it holds nothing of this unit; done is
    // moved into the reply lambda, which hands it the collected states.
    PathProbe::askFor<TransFileStateList>(
        [paths, collector = FileCollector::aside()] { return collector->collectPaths(paths); },
        context, [done = std::move(done)](const TransFileStateList& files) { done(files); });
}

void SendFileListUnit::addPaths(const QStringList& paths)
{
    addLoop(paths);
}

void SendFileListUnit::addLoop(const QStringList& paths)
{
    // m_busy is raised and the signal emitted before the probe, so listeners see the add as
    // running at once.
    ++m_busy;
    emit changeItemCount();
    // The list is shown before any row exists. If nothing is accepted, the final refreshView
    // brings the empty view back.
    showList(true);
    // Each entry is read whole aside, and carries what its drive said in its
    // cache: the rows and the summary read types and sizes from there.
    PathProbe::askFor<QList<LookedAt>>(
        [paths] {
            QList<LookedAt> looked;
            for (const QString& path : paths) {
                const QFileInfo info(path);
                // An empty path, which is what toLocalFile gives for a URL that is not local,
                // counts as neither a file nor a folder.
                looked.append({info, !path.isEmpty() && (info.isDir() || info.isFile())});
            }
            return looked;
        },
        this, [this](const QList<LookedAt>& looked) { addLooked(looked); });
}

void SendFileListUnit::addLooked(const QList<LookedAt>& looked)
{
    // The loop lets the event loop run: the dialog, and this unit with it,
    // may be gone when it comes back.
    QPointer<SendFileListUnit> self(this);
    int accepted = 0;
    for (const LookedAt& entry : looked) {
        // A stop request drops the remaining entries, but m_busy is still lowered and the view
        // refreshed below.
        if (m_stopRequested)
            break;
        if (!entry.fileOrDir) {
            // The notice runs its own modal loop, so the unit is checked again afterwards.
            tellNotFileOrDir(entry.info.filePath());
            if (!self)
                return;
            continue;
        }
        addEntry(entry.info);
        // For example, 25 accepted rows refresh after the 10th and the 20th, and the last 5 show
        // at the final refresh.
        if (++accepted % kRefreshEvery == 0) {
            refreshView();
            QCoreApplication::processEvents();
            if (!self)
                return;
        }
    }
    --m_busy;
    refreshView();
    emit changeItemCount();
}

void SendFileListUnit::tellNotFileOrDir(const QString& path)
{
    CustomPopUpWidget message(tr("%1 is not a file or directory type").arg(path),
                              CustomPopUpWidget::Notice);
    // exec blocks until the user dismisses the notice, running a nested event loop meanwhile.
    message.exec();
}

void SendFileListUnit::addEntry(const QFileInfo& info)
{
    // A row already listed would only be built to be hidden.
    if (m_list->contains(info.absoluteFilePath()))
        return;
    m_list->addFile(new SendFileItem(info, m_list));
}

QStringList SendFileListUnit::choose(int kind)
{
    QString start = GlobalConfig::instance()->getSelectFilePath();
    // A remembered folder whose drive does not answer at once would hold the
    // chooser as well: it opens at home then.
    if (!PathProbe::answerNow([start] { return QDir(start).exists(); }).value_or(false))
        start = QDir::homePath();
    QPointer<SendFileListUnit> self(this);
    // The int kind comes from FileChooser::Files or FileChooser::Folder in the callers, so the
    // cast maps back to the same enum value.
    const FileChooser::Answer answer =
        FileChooser::current().choose(this, start, static_cast<FileChooser::Kind>(kind));
    // The chooser runs a loop of its own, so this unit may be gone by now; a cancel or an empty
    // pick also yields no paths.
    if (!self || !answer.accepted || answer.selected.isEmpty())
        return QStringList();
    // This remembers the folder the dialog was showing when it closed, which need not be the
    // folder holding the chosen entries.
    GlobalConfig::instance()->setSelectFilePath(answer.directory);
    return answer.selected;
}

void SendFileListUnit::addFilesPushed()
{
    if (!m_list)
        return;
    const QStringList paths = choose(FileChooser::Files);
    if (!paths.isEmpty())
        addLoop(paths);
}

void SendFileListUnit::addFolderPushed()
{
    if (!m_list)
        return;
    const QStringList paths = choose(FileChooser::Folder);
    // Only the first chosen folder is added.
    if (!paths.isEmpty())
        addLoop({paths.first()});
}

void SendFileListUnit::resetPushed()
{
    const int before = count();
    m_list->clearFiles();
    // The signals fire only when the reset actually removed rows.
    if (count() != before) {
        refreshView();
        emit changeItemCount();
    }
}

void SendFileListUnit::removedItem()
{
    refreshView();
    emit changeItemCount();
}

void SendFileListUnit::dragEnterEvent(QDragEnterEvent* event)
{
    // Every drag is accepted here; a drop without URLs is ignored in dropEvent, and paths that are
    // neither file nor folder are turned away later with a notice.
    event->acceptProposedAction();
}

void SendFileListUnit::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void SendFileListUnit::dropEvent(QDropEvent* event)
{
    // A drop is ignored when the list does not exist or the payload carries no URLs.
    if (!m_list || !event->mimeData()->hasUrls())
        return;
    QStringList paths;
    // URLs that are not local become empty paths here; addLoop reports each of them as not a file
    // or directory.
    for (const QUrl& url : event->mimeData()->urls())
        paths.append(url.toLocalFile());
    addLoop(paths);
}

void SendFileListUnit::showList(bool show)
{
    m_emptyView->setVisible(!show);
    m_list->setVisible(show);
    m_total->setVisible(show);
}

void SendFileListUnit::refreshView()
{
    // The empty view comes back as soon as the last row goes.
    showList(count() > 0);
}
