#include "SendTotalFile.h"

#include "CustomFont.h"
#include "SizeConvertor.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStringList>

namespace {

const char* const kLabelStyle = "color: rgb(0, 0, 0);";

QLabel* makeLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QString::fromLatin1(kLabelStyle));
    label->setFont(CustomFont(10.5).font());
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A link counts with the size of what it points to (QFileInfo follows links),
// so a link to a big file is not cut down to 32 bits.
qint64 entrySize(const QFileInfo& info)
{
    return info.size();
}

} // namespace

SendTotalFile::SendTotalFile(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(makeLabel(tr("Total"), this), 0, Qt::AlignLeft);
    m_valueLabel = makeLabel(QString(), this);
    // The value takes what "Total" leaves, so a long line is not cut at both ends.
    m_valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_valueLabel, 1);
    setFixedHeight(32);
    updateText();
}

SendTotalFile::~SendTotalFile() = default;

void SendTotalFile::addEntry(const QFileInfo& info)
{
    if (info.isDir()) {
        ++m_folders;
    } else {
        ++m_files;
        m_size += entrySize(info);
    }
    updateText();
}

void SendTotalFile::removeEntry(const QFileInfo& info)
{
    if (info.isDir()) {
        --m_folders;
    } else {
        --m_files;
        m_size -= entrySize(info);
    }
    updateText();
}

void SendTotalFile::clear()
{
    m_files = 0;
    m_folders = 0;
    m_size = 0;
    updateText();
}

QString SendTotalFile::text() const
{
    return m_valueLabel ? m_valueLabel->text() : QString();
}

void SendTotalFile::updateText()
{
    if (!m_valueLabel)
        return;
    const SizeConvertor* sizes = SizeConvertor::instance();
    const QString unit = sizes->unitFor(m_size);
    const QString sizeText = QStringLiteral("%1 %2").arg(
        sizes->numberIn(static_cast<quint64>(qMax<qint64>(m_size, 0)), unit), unit);
    // Folders alone have no size to tell; an empty list tells all three.
    const bool foldersShown = m_folders > 0 || m_files == 0;
    const bool filesShown = m_files > 0 || m_folders == 0;
    QStringList parts;
    if (foldersShown)
        parts << countText(m_folders, QT_TR_NOOP("%n Folder"), QT_TR_NOOP("%n Folders"));
    if (filesShown)
        parts << countText(m_files, QT_TR_NOOP("%n File"), QT_TR_NOOP("%n Files")) << sizeText;
    m_valueLabel->setText(parts.join(QStringLiteral(" | ")));
}

QString SendTotalFile::countText(int n, const char* one, const char* many)
{
    // English has no catalogue, so its singular is a source text of its own;
    // each catalogue gives its language's forms for both.
    return tr(n == 1 ? one : many, nullptr, n);
}

void SendTotalFile::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setPen(QColor(231, 231, 231));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    painter.end();
    QWidget::paintEvent(event);
}
