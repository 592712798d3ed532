#include "SendFileListUnit.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "CustomPopUpWidget.h"
#include "FileChooser.h"
#include "GlobalConfig.h"
#include "SendEmptyListView.h"
#include "SendFileItem.h"
#include "SendFileList.h"
#include "SendTotalFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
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

// Entries get their real ids from the transfer; until then any pointer text.
TransFileState fileState(const QString& path, const QString& name, qint64 size)
{
    const QString id = QString::asprintf("%8p", static_cast<const void*>(&path));
    return TransFileState(id, path, name, size, 0, 0);
}

// "C:/" becomes "C_drive/"; roots that are no drive letters have no name.
QString driveName(const QString& rootPath)
{
    if (rootPath.size() < 3 || !rootPath.endsWith(QLatin1String(":/")))
        return QString();
    QString name = rootPath;
    return name.replace(QLatin1String(":/"), QLatin1String("_drive/"));
}

// Every file at any depth below the folder, named from the folder's own name
// down; links to folders and hidden entries are not followed.
void collectFolder(const QFileInfo& folder, TransFileStateList* out)
{
    const QString base = folder.absoluteFilePath();
    const QDir dir(base);
    QDirIterator it(base, {QStringLiteral("*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString name = dir.dirName();
        if (dir.isRoot()) {
            name = driveName(dir.absolutePath());
            if (name.isEmpty())
                return;
        }
        out->append(fileState(path, name + path.mid(base.size()), QFileInfo(path).size()));
    }
}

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
        if (auto* row = qobject_cast<SendFileItem*>(item))
            infos.append(row->fileInfo());
    }
    return infos;
}

TransFileStateList SendFileListUnit::collectFiles() const
{
    TransFileStateList files;
    for (const QFileInfo& info : entries()) {
        if (info.isFile() && info.exists())
            files.append(fileState(info.absoluteFilePath(), info.fileName(), info.size()));
        else if (info.isDir())
            collectFolder(info, &files);
    }
    return files;
}

void SendFileListUnit::addPaths(const QStringList& paths)
{
    addLoop(paths);
}

void SendFileListUnit::addLoop(const QStringList& paths)
{
    // The loop lets the event loop run: the dialog, and this unit with it,
    // may be gone when it comes back.
    QPointer<SendFileListUnit> self(this);
    ++m_busy;
    emit changeItemCount();
    showList(true);
    int accepted = 0;
    for (const QString& path : paths) {
        if (m_stopRequested)
            break;
        if (!isFileOrDir(path)) {
            if (!self)
                return;
            continue;
        }
        addEntry(QFileInfo(path));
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

bool SendFileListUnit::isFileOrDir(const QString& path)
{
    const QFileInfo info(path);
    if (!path.isEmpty() && (info.isDir() || info.isFile()))
        return true;
    CustomPopUpWidget message(tr("%1 is not a file or directory type").arg(path),
                              CustomPopUpWidget::Notice);
    message.exec();
    return false;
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
    if (!QDir(start).exists())
        start = QDir::homePath();
    QPointer<SendFileListUnit> self(this);
    const FileChooser::Answer answer =
        FileChooser::current().choose(this, start, static_cast<FileChooser::Kind>(kind));
    if (!self || !answer.accepted || answer.selected.isEmpty())
        return QStringList();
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
    QPointer<SendFileListUnit> self(this);
    const QStringList paths = choose(FileChooser::Folder);
    if (!self || paths.isEmpty())
        return;
    const QString path = paths.first();
    if (isFileOrDir(path)) {
        if (!self)
            return;
        addEntry(QFileInfo(path));
    }
    refreshView();
    emit changeItemCount();
}

void SendFileListUnit::resetPushed()
{
    const int before = count();
    m_list->clearFiles();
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
    event->acceptProposedAction();
}

void SendFileListUnit::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void SendFileListUnit::dropEvent(QDropEvent* event)
{
    if (!m_list || !event->mimeData()->hasUrls())
        return;
    QStringList paths;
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
    showList(count() > 0);
}
