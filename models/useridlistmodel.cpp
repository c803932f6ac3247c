#include <Vemo/models/useridlistmodel.h>

#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/keycache/whenkeycachelisted_p.h>
#include <Vemo/models/keyrowrecord_p.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/qgpgme/stablesort_p.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QSize>

#include <algorithm>
#include <vector>

using namespace Vemo;

namespace {

// The notation under which GnuPG stores certification remarks.
constexpr char remarksNotationName[] = "rem@gnupg.org";

constexpr int columns = 9;
enum Column {
    IDColumn,
    NameColumn,
    EMailColumn,
    StatusColumn,
    ExportableColumn,
    ValidFromColumn,
    ValidUntilColumn,
    TagsColumn,
    TrustSignatureDomainColumn,
};

class TreeItem
{
public:
    TreeItem(TreeItem *parent, QList<QVariant> display, QList<QVariant> accessible)
        : display(std::move(display)), accessible(std::move(accessible)), parent(parent)
    { }

    TreeItem *appendChild(std::unique_ptr<TreeItem> child)
    {
        children.push_back(std::move(child));
        return children.back().get();
    }

    int row() const
    {
        if (!parent) {
            return 0;
        }
        const auto &siblings = parent->children;
        const auto it
            = std::find_if(siblings.cbegin(), siblings.cend(), [this](const auto &s) { return s.get() == this; });
        return int(it - siblings.cbegin());
    }

    std::vector<std::unique_ptr<TreeItem>> children;
    QList<QVariant> display;
    QList<QVariant> accessible;
    TreeItem *const parent;
    GpgME::UserID::Signature signature;
    GpgME::UserID userID;
};

QString remarks(const GpgME::UserID::Signature &signature)
{
    QString result;
    for (const GpgME::Notation &notation : signature.notations()) {
        if (qstrcmp(notation.name(), remarksNotationName) == 0) {
            result = QString::fromUtf8(notation.value());
        }
    }
    return result;
}

QVariant noneIfEmpty(const QString &text, const QString &none)
{
    return text.isEmpty() ? QVariant(none) : QVariant();
}

std::unique_ptr<TreeItem> certificationItem(
    TreeItem *parent, const GpgME::UserID::Signature &signature, bool withRemarks)
{
    const QString name = Formatting::prettyName(signature);
    const QString email = Formatting::prettyEMail(signature);
    const QString tags = withRemarks ? remarks(signature) : QString();
    const QString domain = Formatting::trustSignatureDomain(signature);
    const bool exportable = signature.isExportable();
    auto item = std::make_unique<TreeItem>(parent,
        QList<QVariant> {
            Formatting::prettyID(signature.signerKeyID()),
            name,
            email,
            Formatting::validityShort(signature, KeyCacheWait::DoNotWait),
            exportable ? QString(QChar(0x2713)) : QString(),
            Formatting::creationDateString(signature),
            Formatting::expirationDateString(signature, QString()),
            tags,
            domain,
        },
        QList<QVariant> {
            Formatting::accessibleHexID(signature.signerKeyID()),
            noneIfEmpty(name, tvi18nc("text for screen readers for an empty name", "no name")),
            noneIfEmpty(email, tvi18nc("text for screen readers for an empty email address", "no email")),
            QVariant(),
            exportable ? tvi18nc("yes, is exportable", "yes") : tvi18nc("no, is not exportable", "no"),
            Formatting::accessibleDate(Formatting::creationDate(signature)),
            Formatting::accessibleExpirationDate(signature, QString()),
            noneIfEmpty(tags, tvi18nc("accessible text for empty list of tags", "none")),
            noneIfEmpty(domain, tvi18n("not applicable")),
        });
    item->signature = signature;
    return item;
}

// Its status text names the signer's key as the key cache knows it.
bool statusNeedsKeyCache(const GpgME::UserID::Signature &signature)
{
    return signature.status() == GpgME::UserID::Signature::NoPublicKey;
}

// One certification per signer: the one that GpgME's order puts last among the signer's, the
// rows in that order. The engine's order compares key IDs with regard to letter case, so one
// signer's certifications need not be neighbours in it.
std::vector<GpgME::UserID::Signature> certificationsBySigner(const GpgME::UserID &userID)
{
    std::vector<GpgME::UserID::Signature> signatures = userID.signatures();
    QGpgME::stableSort(signatures, [](const auto &lhs, const auto &rhs) { return lhs < rhs; });
    std::vector<GpgME::UserID::Signature> kept;
    QSet<QByteArray> signers;
    for (auto it = signatures.crbegin(); it != signatures.crend(); ++it) {
        const QByteArray signer = QByteArray(it->signerKeyID()).toUpper();
        if (!signers.contains(signer)) {
            signers.insert(signer);
            kept.push_back(*it);
        }
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

// Signer-written texts shown as rich text only after escaping.
QVariant escapedToolTip(const QVariant &text)
{
    const QString plain = text.toString();
    if (plain.isEmpty()) {
        return text;
    }
    return QString(QLatin1String("<p>") + plain.toHtmlEscaped() + QLatin1String("</p>"));
}

// Room for a user ID of common length beside the tree's indentation, or for the title when that
// is wider: a view that sizes its columns by their hints does not start the widest column of the
// pane at the width of a key ID.
QSize userIDColumnSizeHint(const QString &title)
{
    const QFontMetrics metrics(QGuiApplication::font());
    const QString typical = QStringLiteral("Firstname Lastname <firstname.lastname@example.org>");
    const int margins = 2 * metrics.height();
    return {std::max(metrics.horizontalAdvance(typical), metrics.horizontalAdvance(title)) + margins, metrics.height()};
}

} // namespace

// The texts are written when the key is set, in the attribute order, the default locale and the
// time zone of that moment: a change of any of them writes them again and announces every row;
// the header's size hint follows the application's font.
class UserIDListModel::Private : public KeyRowListener
{
public:
    explicit Private(UserIDListModel *owner) : q(owner) { }

    void inputsMoved(std::uint8_t inputs) override;
    void rewriteTexts();

    TreeItem *item(const QModelIndex &index) const
    {
        return index.isValid() ? static_cast<TreeItem *>(index.internalPointer()) : root.get();
    }

    // The status texts that name the signer's key, worked out again once the cache has listed.
    void updateSignerStates();

    UserIDListModel *const q;
    GpgME::Key key;
    bool remarksEnabled = false;
    // Whether the rows show the remarks (remarksEnabled at the last setKey()).
    bool remarksShown = false;
    std::unique_ptr<TreeItem> root;
    WhenKeyCacheListed cacheListed;
};

void UserIDListModel::Private::updateSignerStates()
{
    if (!root) {
        return;
    }
    // A reaction to an announcement may delete the model or give it another key: the tree is
    // looked at anew after each one.
    const QPointer<UserIDListModel> model = q;
    for (std::size_t userID = 0; model && root && userID < root->children.size(); ++userID) {
        const std::unique_ptr<TreeItem> &userIDItem = root->children[userID];
        const auto &certifications = userIDItem->children;
        int first = -1;
        int last = -1;
        for (int row = 0; row < int(certifications.size()); ++row) {
            TreeItem &item = *certifications[row];
            if (!statusNeedsKeyCache(item.signature)) {
                continue;
            }
            const QString state = Formatting::validityShort(item.signature, KeyCacheWait::DoNotWait);
            if (item.display.value(StatusColumn).toString() == state) {
                continue;
            }
            item.display[StatusColumn] = state;
            first = first < 0 ? row : first;
            last = row;
        }
        if (first >= 0) {
            const QModelIndex parent = q->createIndex(userIDItem->row(), 0, userIDItem.get());
            Q_EMIT q->dataChanged(q->index(first, StatusColumn, parent), q->index(last, StatusColumn, parent));
        }
    }
}

void UserIDListModel::Private::rewriteTexts()
{
    for (const auto &userIDItem : root->children) {
        userIDItem->display = {Formatting::prettyUserID(userIDItem->userID)};
        for (const auto &item : userIDItem->children) {
            const std::unique_ptr<TreeItem> fresh = certificationItem(userIDItem.get(), item->signature, remarksShown);
            item->display = fresh->display;
            item->accessible = fresh->accessible;
        }
    }
}

void UserIDListModel::Private::inputsMoved(std::uint8_t inputs)
{
    if (!root) {
        return;
    }
    if (inputs & KeyRowInputs::Font) {
        Q_EMIT q->headerDataChanged(Qt::Horizontal, IDColumn, IDColumn);
    }
    if (!(inputs & KeyRowInputs::textSettings) || root->children.empty()) {
        return;
    }
    rewriteTexts();
    // As in updateSignerStates().
    const QPointer<UserIDListModel> model = q;
    const TreeItem *const announced = root.get();
    Q_EMIT q->dataChanged(q->index(0, 0), q->index(int(root->children.size()) - 1, columns - 1), {});
    for (std::size_t row = 0; model && root.get() == announced && row < root->children.size(); ++row) {
        const TreeItem *userIDItem = root->children[row].get();
        if (const int certifications = int(userIDItem->children.size()); certifications > 0) {
            const QModelIndex parent = q->index(int(row), 0);
            Q_EMIT q->dataChanged(q->index(0, 0, parent), q->index(certifications - 1, columns - 1, parent), {});
        }
    }
}

UserIDListModel::UserIDListModel(QObject *parent) : QAbstractItemModel(parent), d(new Private(this)) { }

UserIDListModel::~UserIDListModel() = default;

GpgME::Key UserIDListModel::key() const
{
    return d->key;
}

void UserIDListModel::enableRemarks(bool value)
{
    d->remarksEnabled = value;
}

void UserIDListModel::setKey(const GpgME::Key &key)
{
    // Held while the tree is built, so that the look-ups of the signers share one cache even when
    // the application holds none. They never wait: what the cache does not know yet is shown as
    // the engine reported it, and updated once the cache has listed.
    const std::shared_ptr<const KeyCache> cache = KeyCache::instance();
    bool asksKeyCache = false;
    beginResetModel();
    d->key = key;
    d->remarksShown = d->remarksEnabled;
    d->root = std::make_unique<TreeItem>(nullptr,
        QList<QVariant> {
            tvi18n("User ID / Certification Key ID"),
            tvi18n("Name"),
            tvi18n("Email"),
            tvi18n("Status"),
            tvi18n("Exportable"),
            tvi18n("Valid From"),
            tvi18n("Valid Until"),
            tvi18n("Tags"),
            tvi18n("Trust Signature For"),
        },
        QList<QVariant> {});
    const QVariant userIDLabel = tvi18n("User ID");
    for (const GpgME::UserID &userID : key.userIDs()) {
        QList<QVariant> accessible(columns, userIDLabel);
        accessible[0] = QVariant();
        auto userIDItem = std::make_unique<TreeItem>(
            d->root.get(), QList<QVariant> {Formatting::prettyUserID(userID)}, std::move(accessible));
        userIDItem->userID = userID;
        TreeItem *parent = d->root->appendChild(std::move(userIDItem));
        for (const GpgME::UserID::Signature &signature : certificationsBySigner(userID)) {
            parent->appendChild(certificationItem(parent, signature, d->remarksEnabled));
            asksKeyCache = asksKeyCache || statusNeedsKeyCache(signature);
        }
    }
    endResetModel();
    if (asksKeyCache && !cache->initialized()) {
        d->cacheListed.run(this, [this] { d->updateSignerStates(); });
    } else {
        d->cacheListed.cancel();
    }
}

GpgME::UserID UserIDListModel::userID(const QModelIndex &index) const
{
    return index.isValid() ? d->item(index)->userID : GpgME::UserID();
}

QList<GpgME::UserID> UserIDListModel::userIDs(const QModelIndexList &indexes) const
{
    QList<GpgME::UserID> result;
    for (const QModelIndex &index : indexes) {
        const GpgME::UserID found = userID(index);
        if (!found.isNull()) {
            result.push_back(found);
        }
    }
    return result;
}

GpgME::UserID::Signature UserIDListModel::signature(const QModelIndex &index) const
{
    return index.isValid() ? d->item(index)->signature : GpgME::UserID::Signature();
}

QList<GpgME::UserID::Signature> UserIDListModel::signatures(const QModelIndexList &indexes) const
{
    QList<GpgME::UserID::Signature> result;
    for (const QModelIndex &index : indexes) {
        const GpgME::UserID::Signature found = signature(index);
        if (!found.isNull()) {
            result.push_back(found);
        }
    }
    return result;
}

QModelIndex UserIDListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent)) {
        return {};
    }
    return createIndex(row, column, d->item(parent)->children[row].get());
}

QModelIndex UserIDListModel::parent(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return {};
    }
    TreeItem *parent = d->item(index)->parent;
    if (!parent || parent == d->root.get()) {
        return {};
    }
    return createIndex(parent->row(), 0, parent);
}

int UserIDListModel::rowCount(const QModelIndex &parent) const
{
    if (!d->root || parent.column() > 0) {
        return 0;
    }
    return int(d->item(parent)->children.size());
}

// Fixed: a key whose first user ID is uncertified still has the certification columns.
int UserIDListModel::columnCount(const QModelIndex &) const
{
    return d->root ? columns : 0;
}

QVariant UserIDListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !d->root || section < 0 || section >= d->root->display.size()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return d->root->display.at(section);
    case Qt::AccessibleTextRole:
        return d->root->accessible.value(section);
    case Qt::SizeHintRole:
        if (section == IDColumn) {
            return userIDColumnSizeHint(d->root->display.at(section).toString());
        }
        return {};
    default:
        return {};
    }
}

QVariant UserIDListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    // Has the settings looked at again after this pass of the event loop.
    KeyRowStamps::settings();
    const TreeItem *item = d->item(index);
    const int column = index.column();
    const bool certification = !item->signature.isNull();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return item->display.value(column);
    case Qt::DecorationRole:
        if (certification && column == StatusColumn) {
            return Formatting::validityIcon(item->signature);
        }
        return {};
    case Qt::ToolTipRole:
        if (certification && column == TrustSignatureDomainColumn) {
            return escapedToolTip(Formatting::trustSignature(item->signature));
        }
        return escapedToolTip(item->display.value(column));
    case Qt::AccessibleTextRole: {
        // Where no text of its own is given, the shown text serves.
        const QVariant accessible = item->accessible.value(column);
        return accessible.isValid() ? accessible : item->display.value(column);
    }
    case Qt::UserRole:
        return QVariant::fromValue<const char *>(item->signature.signerKeyID());
    default:
        return {};
    }
}
