#pragma once
// A small keyed picture cache with a count and a cost limit: a hit makes the entry the most
// recent, and an insert drops the least recent entries until both limits hold again (an
// entry costlier than the whole limit is not kept). No locks: one thread only.
#include <QImage>
#include <QString>
#include <QStringList>

#include <list>
#include <optional>
#include <unordered_map>

namespace tallix {

class ShipPictureCache {
  public:
    ShipPictureCache(int countLimit, qint64 costLimit) : m_countLimit(countLimit), m_costLimit(costLimit) {}

    std::optional<QImage> find(const QString& key) {
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return std::nullopt;
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return found->second->image;
    }

    void insert(const QString& key, const QImage& image, qint64 cost) {
        remove(key);
        if (cost > m_costLimit)
            return;
        m_entries.push_front({key, image, cost});
        m_index[key] = m_entries.begin();
        m_totalCost += cost;
        while (!m_entries.empty() && (int(m_entries.size()) > m_countLimit || m_totalCost > m_costLimit))
            remove(m_entries.back().key);
    }

    int count() const { return int(m_entries.size()); }
    qint64 totalCost() const { return m_totalCost; }
    // Most recent first.
    QStringList keys() const {
        QStringList keys;
        for (const Entry& entry : m_entries)
            keys.append(entry.key);
        return keys;
    }
    void clear() {
        m_entries.clear();
        m_index.clear();
        m_totalCost = 0;
    }

  private:
    struct Entry {
        QString key;
        QImage image;
        qint64 cost;
    };

    void remove(const QString& key) {
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return;
        m_totalCost -= found->second->cost;
        m_entries.erase(found->second);
        m_index.erase(found);
    }

    int m_countLimit;
    qint64 m_costLimit;
    qint64 m_totalCost = 0;
    std::list<Entry> m_entries;
    std::unordered_map<QString, std::list<Entry>::iterator> m_index;
};

} // namespace tallix
