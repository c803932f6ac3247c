#pragma once

// What the models benchmark and its check share: the key cache listed once, the data a view asks
// for while it paints, and the plain reference, a QStandardItemModel holding given texts under a
// plain QSortFilterProxyModel.

#include <QAbstractItemModel>
#include <QStandardItemModel>
#include <QString>

#include <memory>
#include <vector>

namespace Vemo {
class KeyCache;
}

namespace Bench {

// The roles a view asks for every cell it paints.
inline constexpr int paintRoles[] = {Qt::DisplayRole, Qt::DecorationRole, Qt::FontRole, Qt::TextAlignmentRole,
    Qt::ForegroundRole, Qt::BackgroundRole, Qt::CheckStateRole};

// Asks for the paint roles of every column of the first rows; the number of answers.
int paint(const QAbstractItemModel &model, int rows);

// Lists the key cache of $GNUPGHOME anew and waits for it (up to timeoutMs); false on time-out.
bool listKeyCache(Vemo::KeyCache &cache, int timeoutMs = 600000);

// A table holding texts[row][column], the Display and Edit role of each cell.
std::unique_ptr<QStandardItemModel> plainCopy(const std::vector<std::vector<QString>> &texts);

// The Display texts of every row and column of a model.
std::vector<std::vector<QString>> displayTexts(const QAbstractItemModel &model);

} // namespace Bench
