#pragma once

#include "TransFileState.h"

#include <QHash>
#include <QVector>

// Each file's latest state since the last take, in the order the files first
// changed: where states come faster than they are used, only the newest of
// each file is worth passing on.
template <typename Key, typename State = TransFileState> class LatestFileStates
{
public:
    bool isEmpty() const { return m_states.isEmpty(); }

    // The state kept for key, or nullptr when none is.
    State* find(const Key& key)
    {
        const auto found = m_index.constFind(key);
        return found == m_index.constEnd() ? nullptr : &m_states[found.value()];
    }

    // Keeps state as key's latest.
    void put(const Key& key, const State& state)
    {
        if (State* kept = find(key)) {
            *kept = state;
            return;
        }
        m_index.insert(key, m_states.size());
        m_states.append(state);
    }

    // What is kept stays, but the keys start anew: a key put afterwards
    // stands for another file, after the kept ones.
    void forgetKeys() { m_index.clear(); }

    // What is kept, which is then forgotten.
    QVector<State> take()
    {
        QVector<State> states;
        states.swap(m_states);
        m_index.clear();
        return states;
    }

    void clear() { take(); }

private:
    QVector<State> m_states;
    QHash<Key, int> m_index;
};
