/*
 * A table model of the subkeys of one key: a row per subkey, a column per property, text for the
 * display, edit and tooltip roles, and dates in the edit role of the two date columns. setKey()
 * announces a new key in the smallest way that fits: a reset for a key with another fingerprint, a
 * dataChanged when the subkey count is unchanged, a removal of the trailing rows when there are
 * fewer, and a layout change otherwise. The private part listens to the settings stamps and
 * announces the date columns again when the locale or time zone moves; data() on a date cell keeps
 * those stamps being looked at.
 */
#include <Vemo/models/subkeylistmodel.h>

#include <Vemo/filters/formatting.h>
#include <Vemo/models/keyrowrecord_p.h>
#include <Vemo/platform/tvlocalizedstring.h>

#include <QDate>
#include <QPointer>

using namespace Vemo;

namespace {

enum Column {
    IDColumn,
    TypeColumn,
    ValidFromColumn,
    ValidUntilColumn,
    StatusColumn,
    StrengthColumn,
    UsageColumn,
    ColumnCount,
};

bool isTextRole(int role)
{
    return role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole;
}

// The date columns give a QDate in the edit role, so a sort compares days instead of formatted
// text; every other column gives the same text in all three text roles.
QVariant cellData(const GpgME::Subkey &subkey, int column, int role)
{
    switch (column) {
    case IDColumn:
        return QString::fromLatin1(subkey.keyID());
    case TypeColumn:
        return Formatting::type(subkey);
    case ValidFromColumn:
        return role == Qt::EditRole ? QVariant(Formatting::creationDate(subkey))
                                    : QVariant(Formatting::creationDateString(subkey));
    case ValidUntilColumn:
        return role == Qt::EditRole ? QVariant(Formatting::expirationDate(subkey))
                                    : QVariant(Formatting::expirationDateString(subkey, QString()));
    case StatusColumn:
        return Formatting::validityShort(subkey);
    // Falls back to the key length when the engine names no algorithm: an empty name with length
    // 3072 gives "3072".
    case StrengthColumn: {
        const std::string name = subkey.algoName();
        return name.empty() ? QString::number(subkey.length()) : QString::fromStdString(name);
    }
    case UsageColumn:
        return Formatting::usageString(subkey);
    }
    return {};
}

} // namespace

// The dates are written in the default locale and fall on days of the time zone: a change of
// either is announced over the date columns.
class SubkeyListModel::Private : public KeyRowListener
{
public:
    explicit Private(SubkeyListModel *owner) : q(owner) { }

    // Only the locale and the time zone reach these cells. With no rows there is no valid index to
    // span, so nothing is announced.
    void inputsMoved(std::uint8_t inputs) override
    {
        const int rows = q->rowCount();
        if (!(inputs & (KeyRowInputs::Locale | KeyRowInputs::TimeZone)) || rows == 0) {
            return;
        }
        // ValidFromColumn and ValidUntilColumn are adjacent, so one range covers both date columns
        // of every row.
        Q_EMIT q->dataChanged(q->index(0, ValidFromColumn), q->index(rows - 1, ValidUntilColumn), {});
    }

    SubkeyListModel *const q;
    GpgME::Key key;
};

SubkeyListModel::SubkeyListModel(QObject *parent) : QAbstractTableModel(parent), d(std::make_unique<Private>(this)) { }

SubkeyListModel::~SubkeyListModel() = default;

GpgME::Key SubkeyListModel::key() const
{
    return d->key;
}

void SubkeyListModel::setKey(const GpgME::Key &key)
{
    const GpgME::Key old = d->key;
    // A different primary fingerprint, compared without regard to case, means a different key:
    // rows and views start over.
    if (qstricmp(key.primaryFingerprint(), old.primaryFingerprint()) != 0) {
        beginResetModel();
        d->key = key;
        endResetModel();
        return;
    }
    const int oldCount = int(old.numSubkeys());
    const int newCount = int(key.numSubkeys());
    // Same key and same subkey count: rows keep their places and every cell is announced; a count
    // of zero is excluded because index(-1, …) would be invalid.
    if (newCount > 0 && newCount == oldCount) {
        d->key = key;
        Q_EMIT dataChanged(index(0, 0), index(newCount - 1, ColumnCount - 1), {});
        return;
    }
    // Fewer subkeys: the trailing rows go and the remaining ones are announced. With 3 subkeys
    // before and 2 after, row 2 is removed and rows 0 and 1 are announced.
    if (newCount < oldCount) {
        // Views keep persistent indexes on rows that a layout change could not take away.
        const QPointer<SubkeyListModel> self = this;
        beginRemoveRows({}, newCount, oldCount - 1);
        d->key = key;
        endRemoveRows();
        // A reaction to the removal may have deleted the model.
        if (self && newCount > 0) {
            Q_EMIT dataChanged(index(0, 0), index(newCount - 1, ColumnCount - 1), {});
        }
        return;
    }
    // More subkeys, or none before and after.
    Q_EMIT layoutAboutToBeChanged();
    d->key = key;
    Q_EMIT layoutChanged();
}

void SubkeyListModel::clear()
{
    beginResetModel();
    d->key = GpgME::Key();
    endResetModel();
}

GpgME::Subkey SubkeyListModel::subkey(const QModelIndex &index) const
{
    // An index of another model, or an invalid one, gives a null subkey, which data() answers with
    // an empty value.
    if (!index.isValid() || index.model() != this) {
        return {};
    }
    return d->key.subkey(index.row());
}

std::vector<GpgME::Subkey> SubkeyListModel::subkeys(const QList<QModelIndex> &indexes) const
{
    std::vector<GpgME::Subkey> result;
    result.reserve(indexes.size());
    for (const QModelIndex &index : indexes) {
        result.push_back(subkey(index));
    }
    return result;
}

// The first subkey whose key ID matches without regard to case; an invalid index when none does.
QModelIndex SubkeyListModel::index(const GpgME::Subkey &subkey, int column) const
{
    const std::vector<GpgME::Subkey> held = d->key.subkeys();
    for (size_t row = 0; row < held.size(); ++row) {
        if (qstricmp(held[row].keyID(), subkey.keyID()) == 0) {
            return index(int(row), column);
        }
    }
    return {};
}

QList<QModelIndex> SubkeyListModel::indexes(const std::vector<GpgME::Subkey> &subkeys) const
{
    QList<QModelIndex> result;
    result.reserve(subkeys.size());
    for (const GpgME::Subkey &subkey : subkeys) {
        // One index per subkey, in order, at column 0; a subkey not found gives an invalid index
        // in its place.
        result.push_back(index(subkey, 0));
    }
    return result;
}

int SubkeyListModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

int SubkeyListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: valid parents have no children.
    return parent.isValid() ? 0 : int(d->key.numSubkeys());
}

QVariant SubkeyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers, and only in the text roles.
    if (orientation != Qt::Horizontal || !isTextRole(role)) {
        return {};
    }
    switch (section) {
    case IDColumn:
        return tvi18n("ID");
    case TypeColumn:
        return tvi18n("Type");
    case ValidFromColumn:
        return tvi18n("Valid From");
    case ValidUntilColumn:
        return tvi18n("Valid Until");
    case StatusColumn:
        return tvi18n("Status");
    case StrengthColumn:
        return tvi18n("Strength");
    case UsageColumn:
        return tvi18n("Usage");
    }
    return {};
}

QVariant SubkeyListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !isTextRole(role) || index.column() >= ColumnCount) {
        return {};
    }
    const GpgME::Subkey subkey = this->subkey(index);
    if (subkey.isNull()) {
        return {};
    }
    if (index.column() == ValidFromColumn || index.column() == ValidUntilColumn) {
        // Has the settings looked at again after this pass of the event loop.
        KeyRowStamps::settings();
    }
    return cellData(subkey, index.column(), role);
}
