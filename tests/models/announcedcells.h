#pragma once

// What a model announces (dataChanged, header changes, resets and layout changes) and what its
// cells show, so that a test finds every cell that changed without an announcement.

#include <QAbstractItemModel>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace Vemo::Test {

inline const QList<int> watchedRoles = {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole, Qt::DecorationRole,
    Qt::FontRole, Qt::BackgroundRole, Qt::ForegroundRole, Qt::AccessibleTextRole};

// A value as it can be compared: icons by their cache key.
inline QVariant comparable(const QVariant &value)
{
    if (value.userType() == QMetaType::QIcon) {
        return value.value<QIcon>().cacheKey();
    }
    return value;
}

inline void forEachCell(const QAbstractItemModel &model, const std::function<void(const QModelIndex &)> &visit,
    const QModelIndex &parent = {})
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            visit(model.index(row, column, parent));
        }
        forEachCell(model, visit, model.index(row, 0, parent));
    }
}

inline void askAsAView(const QAbstractItemModel &model)
{
    forEachCell(model, [](const QModelIndex &cell) {
        for (int role : watchedRoles) {
            cell.data(role);
        }
    });
}

// What a model announced since it was made: cells with their roles (none: every role), header
// sections, or everything (a reset or a layout change).
class Announcements
{
public:
    explicit Announcements(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::dataChanged, &m_context,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
                        auto &announced = cells[topLeft.sibling(row, column)];
                        announced.all = announced.all || roles.isEmpty();
                        announced.roles.insert(roles.begin(), roles.end());
                    }
                }
            });
        QObject::connect(
            model, &QAbstractItemModel::headerDataChanged, &m_context, [this](Qt::Orientation, int first, int last) {
                for (int section = first; section <= last; ++section) {
                    sections.insert(section);
                }
            });
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_context, [this] { everything = true; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &m_context, [this] { everything = true; });
    }

    bool covers(const QModelIndex &cell, int role) const
    {
        const auto it = cells.find(cell);
        return everything || (it != cells.end() && (it->second.all || it->second.roles.count(role)));
    }

    struct Roles
    {
        bool all = false;
        std::set<int> roles;
    };
    std::map<QPersistentModelIndex, Roles> cells;
    std::set<int> sections;
    bool everything = false;

private:
    // Ends the connections with the object.
    QObject m_context;
};

// Every watched value of every cell and the headers' texts and size hints.
struct Snapshot
{
    explicit Snapshot(const QAbstractItemModel &model)
    {
        forEachCell(model, [this](const QModelIndex &cell) {
            for (int role : watchedRoles) {
                values[{QPersistentModelIndex(cell), role}] = comparable(cell.data(role));
            }
        });
        for (int section = 0; section < model.columnCount(); ++section) {
            headers.push_back({model.headerData(section, Qt::Horizontal, Qt::DisplayRole),
                model.headerData(section, Qt::Horizontal, Qt::SizeHintRole)});
        }
    }

    std::map<std::pair<QPersistentModelIndex, int>, QVariant> values;
    std::vector<std::pair<QVariant, QVariant>> headers;
};

// The cells that changed from before to after without an announcement; also how many changed.
inline QString unannounced(const Snapshot &before, const Snapshot &after, const Announcements &announced, int *changed)
{
    QStringList missed;
    *changed = 0;
    for (const auto &[cell, value] : before.values) {
        const auto it = after.values.find(cell);
        if (it == after.values.end() || it->second == value) {
            continue;
        }
        ++*changed;
        if (!announced.covers(cell.first, cell.second)) {
            missed << QStringLiteral("row %1 column %2 role %3: %4 -> %5")
                          .arg(cell.first.row())
                          .arg(cell.first.column())
                          .arg(cell.second)
                          .arg(value.toString(), it->second.toString());
        }
    }
    for (size_t section = 0; section < before.headers.size() && section < after.headers.size(); ++section) {
        if (before.headers[section] != after.headers[section] && !announced.everything
            && !announced.sections.count(int(section))) {
            missed << QStringLiteral("header section %1").arg(section);
        }
    }
    return missed.mid(0, 5).join(QLatin1Char('\n'));
}

} // namespace Vemo::Test
