/*
 * Checks, on the keys of $GNUPGHOME, that the flat key list model, its sort-filter proxy and the
 * user-ID proxy agree with plain references. Every cell's text, font, colours and icon are checked
 * against the formatting functions and the filter manager. Each column's sort order and each
 * search's matches are checked against a plain QSortFilterProxyModel over reference values, and
 * the user-ID rows against a freshly attached proxy. Bench::quickCheck fills the model from the
 * cache and reruns these checks across a reload, painting, and single-key changes, gathering every
 * failure in one Differences record.
 */
#include "check.h"

#include "plain.h"

#include "expectedcells.h"

#include <Vemo/engine/systeminfo.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/models/useridproxymodel.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QFont>
#include <QIcon>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <cstdio>

using namespace Vemo;
using Model = AbstractKeyListModel;

namespace {

// The differences found; the first ones are printed.
struct Differences
{
    int count = 0;
    // Every difference is counted but only the first 20 are printed, so a badly broken run stays
    // readable while the total stays exact.
    void add(const QString &what)
    {
        if (++count <= 20) {
            std::printf("differs: %s\n", qPrintable(what));
        }
    }
};

QString latin1(const char *s)
{
    return QString::fromLatin1(s);
}

// Renders a value for a message: a font by its description string, an icon by its theme name,
// anything else as its type name followed by its text.
QString asText(const QVariant &value)
{
    if (!value.isValid()) {
        return QStringLiteral("(none)");
    }
    if (value.metaType() == QMetaType::fromType<QFont>()) {
        return value.value<QFont>().toString();
    }
    if (value.metaType() == QMetaType::fromType<QIcon>()) {
        return QStringLiteral("icon ") + value.value<QIcon>().name();
    }
    return value.metaType().name() + QStringLiteral(" ") + value.toString();
}

// What a key row shows in a column for the Display, Edit and Clipboard roles, asked of the
// formatting functions directly (a model without remark keys and extra origins): the copied IDs
// are the engine's, without the grouping.
QVariant referenceText(const GpgME::Key &key, int column, int role)
{
    // Copies of the key ID and fingerprint are the raw engine strings; every other column and role
    // goes to the cell reference, told whether the Edit role is asked.
    if (role == ClipboardRole && column == Model::KeyIDColumn) {
        return latin1(key.keyID());
    }
    if (role == ClipboardRole && column == Model::FingerprintColumn) {
        return latin1(key.primaryFingerprint());
    }
    return Test::CellsDetail::keyCell(key, column, role == Qt::EditRole);
}

// The font, colours and icon of a key row, asked of the filter manager directly.
QVariant referenceLook(const GpgME::Key &key, int column, int role)
{
    const KeyFilterManager *manager = KeyFilterManager::instance();
    switch (role) {
    case Qt::FontRole: {
        // The ID and fingerprint columns hand the manager a monospace base font, the others the
        // default font.
        const bool monospace = column == Model::KeyIDColumn || column == Model::FingerprintColumn;
        return manager->font(key, monospace ? QFont(QStringLiteral("monospace")) : QFont());
    }
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        const QColor color = role == Qt::ForegroundRole ? manager->fgColor(key) : manager->bgColor(key);
        // A colour is expected only when the manager gives a valid one and no high-contrast scheme
        // is in use; otherwise the model must return no value.
        return color.isValid() && !SystemInfo::isHighContrastColorSchemeInUse() ? QVariant(color) : QVariant();
    }
    case Qt::DecorationRole: {
        const QIcon icon = manager->icon(key);
        return column == Model::NameColumn && !icon.isNull() ? QVariant(icon) : QVariant();
    }
    default:
        return {};
    }
}

bool sameValue(const QVariant &ours, const QVariant &reference)
{
    // Icons are compared by name rather than by value. Otherwise both values must be invalid
    // together or equal: an invalid reference matches only an invalid model value.
    if (ours.metaType() == QMetaType::fromType<QIcon>() && reference.metaType() == ours.metaType()) {
        return ours.value<QIcon>().name() == reference.value<QIcon>().name();
    }
    return ours.isValid() == reference.isValid() && (!ours.isValid() || ours == reference);
}

void checkRows(const Model &model, const char *stage, Differences &differences)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const GpgME::Key key = model.key(model.index(row, 0));
        for (int column = 0; column < Model::ColumnCount; ++column) {
            const QModelIndex index = model.index(row, column);
            for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(ClipboardRole), int(Qt::FontRole),
                     int(Qt::ForegroundRole), int(Qt::BackgroundRole), int(Qt::DecorationRole)}) {
                // Text roles are compared with the formatting reference, the font, colour and icon
                // roles with the filter manager reference.
                const bool text = role == Qt::DisplayRole || role == Qt::EditRole || role == ClipboardRole;
                const QVariant ours = index.data(role);
                const QVariant reference = text ? referenceText(key, column, role) : referenceLook(key, column, role);
                if (!sameValue(ours, reference)) {
                    differences.add(QStringLiteral("%1: %2, column %3, role %4: %5 instead of %6")
                            .arg(QLatin1String(stage), latin1(key.primaryFingerprint()))
                            .arg(column)
                            .arg(role)
                            .arg(asText(ours), asText(reference)));
                }
            }
        }
    }
}

// The source rows a proxy shows, in its order.
QList<int> sourceRowsOf(const QSortFilterProxyModel &proxy)
{
    QList<int> rows;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        rows << proxy.mapToSource(proxy.index(row, 0)).row();
    }
    return rows;
}

// Sorted by every column, the model's rows come in the order a plain proxy gives the same values.
void checkSorting(const Model &model, KeyListSortFilterProxyModel &proxy, Differences &differences)
{
    // Holds each row's reference Edit text in every column, so the plain proxy sorts exactly the
    // values the model's proxy should sort by.
    QStandardItemModel values(0, Model::ColumnCount);
    for (int row = 0; row < model.rowCount(); ++row) {
        const GpgME::Key key = model.key(model.index(row, 0));
        QList<QStandardItem *> items;
        for (int column = 0; column < Model::ColumnCount; ++column) {
            auto *item = new QStandardItem;
            item->setData(referenceText(key, column, Qt::EditRole), Qt::EditRole);
            items << item;
        }
        values.appendRow(items);
    }
    QSortFilterProxyModel plain;
    plain.setSourceModel(&values);
    plain.setSortRole(Qt::EditRole);
    for (int column = 0; column < Model::ColumnCount; ++column) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            proxy.sort(column, order);
            plain.sort(column, order);
            // Whole lists of source rows are compared, so the order of rows with equal values must
            // match too.
            if (sourceRowsOf(proxy) != sourceRowsOf(plain)) {
                differences.add(QStringLiteral("sorted by column %1 (order %2)").arg(column).arg(int(order)));
            }
        }
    }
    // Sorting by column -1 returns the proxy to source order for the checks that follow.
    proxy.sort(-1);
}

// What the search looks at in a key row, as the rows show it: the user IDs, the fingerprints.
QString searchedTexts(const GpgME::Key &key)
{
    QStringList texts;
    for (const GpgME::UserID &userID : key.userIDs()) {
        // User IDs that are not valid UTF-8 are read as Latin-1.
        const QByteArrayView id(userID.id());
        texts << (id.isValidUtf8() ? QString::fromUtf8(id) : QString::fromLatin1(id));
    }
    for (const GpgME::Subkey &subkey : key.subkeys()) {
        texts << latin1(subkey.fingerprint());
    }
    // The separator keeps a needle from matching across the end of one text and the start of the
    // next.
    return texts.join(QChar(1));
}

void checkSearching(const Model &model, KeyListSortFilterProxyModel &proxy, Differences &differences)
{
    QStandardItemModel searched;
    // Starts with a needle that matches nothing. Each key then adds pieces in changed case, so the
    // search must ignore case. For "Alice Example" the name gives "ALICE" and "ice ". The subkey
    // fingerprint's tail checks that the search reaches beyond the primary key.
    QStringList needles = {QStringLiteral("no such text anywhere")};
    for (int row = 0; row < model.rowCount(); ++row) {
        const GpgME::Key key = model.key(model.index(row, 0));
        searched.appendRow(new QStandardItem(searchedTexts(key)));
        const QString name = Formatting::prettyName(key);
        needles << name.left(5).toUpper() << name.mid(2, 4).toLower() << Formatting::prettyEMail(key).mid(3, 6);
        needles << latin1(key.primaryFingerprint()).mid(10, 8).toLower() << latin1(key.keyID());
        needles << latin1(key.subkey(key.numSubkeys() - 1).fingerprint()).right(12);
    }
    QSortFilterProxyModel plain;
    plain.setSourceModel(&searched);
    plain.setFilterCaseSensitivity(Qt::CaseInsensitive);
    for (const QString &needle : std::as_const(needles)) {
        // A short name or an absent e-mail gives an empty needle, which would match every row, so
        // it is skipped.
        if (needle.isEmpty()) {
            continue;
        }
        proxy.setFilterFixedString(needle);
        plain.setFilterFixedString(needle);
        QList<int> ours = sourceRowsOf(proxy);
        QList<int> theirs = sourceRowsOf(plain);
        // Sorted because only the set of matching rows is compared, not their order.
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        if (ours != theirs) {
            differences.add(QStringLiteral("search for \"%1\": %2 rows instead of %3")
                    .arg(needle)
                    .arg(ours.size())
                    .arg(theirs.size()));
        }
    }
    // Clears the filter so the proxy shows every row again for later checks.
    proxy.setFilterFixedString(QString());
}

// A user-ID row: its user ID and what it shows in every column.
QStringList userIDRows(const QAbstractItemModel &proxy)
{
    QStringList rows;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        const auto userID = proxy.index(row, 0).data(UserIDRole).value<GpgME::UserID>();
        // A row becomes the owning key's fingerprint, the user ID and every column's display text
        // joined by bars, so two proxies' rows compare as whole strings.
        QString text = latin1(userID.parent().primaryFingerprint()) + QLatin1Char(' ') + latin1(userID.id());
        for (int column = 0; column < proxy.columnCount(); ++column) {
            text += QLatin1Char('|') + proxy.index(row, column).data().toString();
        }
        rows << text;
    }
    return rows;
}

void compareUserIDRows(const UserIDProxyModel &follower, Model &model, const char *stage, Differences &differences)
{
    // A proxy attached only now builds its rows from the model as it stands. The follower,
    // attached before the changes, must have kept up with them to give the same rows.
    UserIDProxyModel fresh;
    fresh.setSourceModel(&model);
    const QStringList ours = userIDRows(follower);
    const QStringList theirs = userIDRows(fresh);
    if (ours != theirs) {
        differences.add(QStringLiteral("user-ID rows %1: %2 rows instead of %3")
                .arg(QLatin1String(stage))
                .arg(ours.size())
                .arg(theirs.size()));
    }
    for (int row = 0; row < follower.rowCount(); ++row) {
        const auto userID = follower.index(row, 0).data(UserIDRole).value<GpgME::UserID>();
        // OpenPGP rows show the user ID's own name, other protocols the key's name.
        const QString name = userID.parent().protocol() == GpgME::OpenPGP ? Formatting::prettyName(userID)
                                                                          : Formatting::prettyName(userID.parent());
        if (follower.index(row, Model::NameColumn).data().toString() != name
            || follower.index(row, Model::SummaryColumn).data().toString() != Formatting::summaryLine(userID)
            || follower.index(row, Model::StatusColumn).data().toString()
                != Formatting::complianceStringShort(userID)) {
            differences.add(QStringLiteral("user-ID row %1 %2").arg(QLatin1String(stage)).arg(row));
        }
    }
}

} // namespace

int Bench::quickCheck()
{
    const std::shared_ptr<KeyCache> cache = KeyCache::mutableInstance();
    // Without a listed cache there is nothing to compare, so the check fails at once.
    if (!listKeyCache(*cache, 60000)) {
        std::printf("the key cache did not list the keys of $GNUPGHOME\n");
        return 1;
    }
    Differences differences;
    {
        std::unique_ptr<Model> model(Model::createFlatKeyListModel(nullptr));
        KeyListSortFilterProxyModel proxy;
        UserIDProxyModel userIDs;
        // Fatal testers stop the process at the first breach of the item-model contract by any of
        // the three models while they change.
        QAbstractItemModelTester modelTester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester userIDTester(&userIDs, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Both proxies are attached before the model is filled, so they must follow its changes.
        proxy.setSourceModel(model.get());
        userIDs.setSourceModel(model.get());
        model->useKeyCache(true, KeyList::AllCachedKeys);
        if (model->rowCount() == 0) {
            std::printf("no keys in $GNUPGHOME\n");
            return 1;
        }

        // The records made as the rows are asked for, kept across a reload, and asked again.
        checkRows(*model, "first request", differences);
        // The rows are checked three times. Values the model made on the first request are
        // compared again after the cache takes back one of its own keys, and after every row has
        // been painted.
        const GpgME::Key first = cache->keys().front();
        cache->insert(first);
        checkRows(*model, "after a reload", differences);
        paint(proxy, proxy.rowCount());
        checkRows(*model, "after painting", differences);

        checkSorting(*model, proxy, differences);
        checkSearching(*model, proxy, differences);

        compareUserIDRows(userIDs, *model, "as set", differences);
        QSignalSpy resets(&userIDs, &QAbstractItemModel::modelReset);
        // The middle row's key is added again, removed and added back. The user-ID proxy must
        // follow each step with row changes, not a reset, and the spy records any reset.
        const GpgME::Key middle = model->key(model->index(model->rowCount() / 2, 0));
        model->addKey(middle);
        compareUserIDRows(userIDs, *model, "after a key's change", differences);
        model->removeKey(middle);
        compareUserIDRows(userIDs, *model, "after a removal", differences);
        model->addKey(middle);
        compareUserIDRows(userIDs, *model, "after an insertion", differences);
        if (!resets.isEmpty()) {
            differences.add(QStringLiteral("the user-ID proxy reset for a change of single keys"));
        }
        // Taking back the first key once more checks that the user-ID rows survive the cache
        // change too.
        cache->insert(first);
        compareUserIDRows(userIDs, *model, "after a reload", differences);
        std::printf("%d keys, %d user-ID rows checked\n", model->rowCount(), userIDs.rowCount());
    }
    // Any difference fails the check, with the total printed beside the first twenty.
    if (differences.count > 0) {
        std::printf("%d differences\n", differences.count);
        return 1;
    }
    std::printf("rows, texts, orders and matches as the plain reference\n");
    return 0;
}
