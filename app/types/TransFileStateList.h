#pragma once

#include "TransFileState.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVector>

// The files of a transfer in order, with an index from id to the position of
// the newest entry carrying that id.
class TransFileStateList
{
public:
    int count() const { return m_list.count(); }
    // No bounds check: callers stay below count().
    const TransFileState& at(int i) const { return m_list.at(i); }

    bool contains(const TransFileState& state) const;
    int indexOf(const TransFileState& state) const;

    // Room for n entries, so that a long list is built without growing.
    void reserve(int n);
    // Appends a copy; an id already present is then indexed at the new entry.
    void append(const TransFileState& state);
    void append(TransFileState&& state);
    void removeAt(int i);
    // Replaces the indexed entry of the id of state; nothing when not indexed.
    void replace(const TransFileState& state);

    qint64 totalSize() const;
    qint64 transSize() const;
    // Entries that moved bytes or completed: every state but waiting.
    int doneCount() const;
    // Entries whose bytes are all here and placed: a file on its way may
    // still stop short, so a running transfer counts only these.
    int completeCount() const;

private:
    // In one block: a transfer lists thousands of files, and a list of
    // separately allocated entries cost one allocation each to build and to
    // copy.
    QVector<TransFileState> m_list;
    QHash<QString, int> m_index;
};

Q_DECLARE_METATYPE(TransFileStateList)
