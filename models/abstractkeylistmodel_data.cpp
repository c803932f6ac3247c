// What every column of a key row and of a group row shows, per item data role.

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/models/abstractkeylistmodel_p.h>

#include <Vemo/engine/systeminfo.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QIcon>

#include <algorithm>

using namespace Vemo;

namespace {

using Column = AbstractKeyListModel::Column;

// The engine's times are unsigned 32-bit seconds; 0 is "never" or "unknown".
QDate dateOf(time_t time)
{
    if (time == 0) {
        return {};
    }
    return QDateTime::fromSecsSinceEpoch(qint64(static_cast<quint32>(time))).date();
}

QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

QString orIfEmpty(const QString &text, const QString &placeholder)
{
    return text.isEmpty() ? placeholder : text;
}

QVariant colorOrNothing(const QColor &color)
{
    return color.isValid() ? QVariant(color) : QVariant();
}

bool isTextRole(int role)
{
    return role == Qt::DisplayRole || role == Qt::EditRole || role == ClipboardRole || role == Qt::AccessibleTextRole;
}

QString columnTitle(int column)
{
    switch (column) {
    case Column::NameColumn:
        return tvi18nc("@title:column", "Name");
    case Column::EMailColumn:
        return tvi18nc("@title:column", "E-Mail");
    case Column::ValidFromColumn:
        return tvi18nc("@title:column", "Valid From");
    case Column::ValidUntilColumn:
        return tvi18nc("@title:column", "Valid Until");
    case Column::ProtocolColumn:
        return tvi18nc("@title:column", "Protocol");
    case Column::KeyIDColumn:
        return tvi18nc("@title:column", "Key ID");
    case Column::FingerprintColumn:
        return tvi18nc("@title:column", "Fingerprint");
    case Column::IssuerColumn:
        return tvi18nc("@title:column", "Issuer");
    case Column::SerialNumberColumn:
        return tvi18nc("@title:column", "Serial Number");
    case Column::CertificationTrustColumn:
        return tvi18nc("@title:column", "Certification Trust");
    case Column::OriginColumn:
        return tvi18nc("@title:column", "Origin");
    case Column::LastUpdateColumn:
        return tvi18nc("@title:column", "Last Update");
    case Column::StatusColumn:
        return tvi18nc("@title:column", "Status");
    case Column::TagsColumn:
        return tvi18nc("@title:column", "Tags");
    case Column::AlgorithmColumn:
        return tvi18nc("@title:column", "Algorithm");
    case Column::KeygripColumn:
        return tvi18nc("@title:column", "Keygrip");
    default:
        return {};
    }
}

} // namespace

QString AbstractKeyListModel::Private::email(const GpgME::Key &key) const
{
    if (!key.primaryFingerprint()) {
        return {};
    }
    return cached(key, &KeyRowCache::email, [&key] { return Formatting::prettyEMail(key); });
}

QVariant AbstractKeyListModel::Private::tags(const GpgME::Key &key) const
{
    if (!key.primaryFingerprint() || key.protocol() != GpgME::OpenPGP || key.numUserIDs() == 0 || remarkKeys.empty()) {
        return {};
    }
    if (!(key.keyListMode() & GpgME::SignatureNotations)) {
        return tvi18n("Loading...");
    }
    return cached(key, &KeyRowCache::remarks, [this, &key] {
        GpgME::Error error;
        const std::vector<std::string> remarks = key.userID(0).remarks(remarkKeys, error);
        QStringList texts;
        texts.reserve(remarks.size());
        for (const std::string &remark : remarks) {
            texts.push_back(QString::fromStdString(remark));
        }
        return QVariant(texts.join(QStringLiteral("; ")));
    });
}

QVariant AbstractKeyListModel::Private::keyText(const GpgME::Key &key, int row, int column, int role) const
{
    const bool accessible = role == Qt::AccessibleTextRole;
    switch (column) {
    case NameColumn: {
        const QString name = cached(key, &KeyRowCache::name, [&key] { return Formatting::prettyName(key); });
        if (accessible) {
            return orIfEmpty(name, tvi18nc("text for screen readers for an empty name", "no name"));
        }
        return name;
    }
    case EMailColumn:
        if (accessible) {
            return orIfEmpty(email(key), tvi18nc("text for screen readers for an empty email address", "no email"));
        }
        return email(key);
    case ValidFromColumn:
        if (role == Qt::EditRole) {
            return cached(key, &KeyRowCache::created, [&key] { return Formatting::creationDate(key); });
        }
        return accessible ? Formatting::accessibleCreationDate(key) : Formatting::creationDateString(key);
    case ValidUntilColumn:
        if (role == Qt::EditRole) {
            return cached(key, &KeyRowCache::expires, [&key] { return Formatting::expirationDate(key); });
        }
        // A view asks while it paints: the remote-key test must not wait for the key cache.
        return accessible ? Formatting::accessibleExpirationDate(key, {}, KeyCacheWait::DoNotWait)
                          : Formatting::expirationDateString(key, {}, KeyCacheWait::DoNotWait);
    case ProtocolColumn:
        return Formatting::type(key);
    case KeyIDColumn:
        if (role == ClipboardRole) {
            return latin1(key.keyID());
        }
        if (accessible) {
            return Formatting::accessibleHexID(key.keyID());
        }
        return cached(key, &KeyRowCache::keyID, [&key] { return Formatting::prettyID(key.keyID()); });
    case FingerprintColumn:
        if (role == ClipboardRole) {
            return latin1(key.primaryFingerprint());
        }
        if (accessible) {
            return Formatting::accessibleHexID(key.primaryFingerprint());
        }
        return cached(
            key, &KeyRowCache::fingerprint, [&key] { return Formatting::prettyID(key.primaryFingerprint()); });
    case IssuerColumn:
        return utf8(key.issuerName());
    case SerialNumberColumn:
        return utf8(key.issuerSerial());
    case CertificationTrustColumn:
        return Formatting::ownerTrustShort(key.ownerTrust());
    case OriginColumn: {
        int origin = key.origin();
        if (origin == GpgME::Key::OriginUnknown && row >= 0 && size_t(row) < extraOrigins.size()) {
            origin = extraOrigins[row];
        }
        return Formatting::origin(origin);
    }
    case LastUpdateColumn:
        // Sorts by date like the other date columns.
        if (role == Qt::EditRole) {
            return dateOf(key.lastUpdate());
        }
        return accessible ? Formatting::accessibleDate(key.lastUpdate()) : Formatting::dateString(key.lastUpdate());
    case StatusColumn:
        return Formatting::complianceStringShort(key);
    case SummaryColumn:
        return Formatting::summaryLine(key);
    case TagsColumn:
        return tags(key);
    case AlgorithmColumn:
        return Formatting::prettyAlgorithmName(key.subkey(0).algoName());
    case KeygripColumn:
        if (accessible) {
            return Formatting::accessibleHexID(key.subkey(0).keyGrip());
        }
        return latin1(key.subkey(0).keyGrip());
    default:
        return {};
    }
}

QVariant AbstractKeyListModel::Private::keyData(const GpgME::Key &key, int row, int column, int role) const
{
    if (isTextRole(role)) {
        return keyText(key, row, column, role);
    }
    switch (role) {
    case Qt::DecorationRole: {
        if (column != NameColumn) {
            return {};
        }
        const QIcon icon = KeyFilterManager::instance()->icon(key);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::ToolTipRole:
        return Formatting::toolTip(key, toolTipOptions);
    case Qt::FontRole: {
        const bool monospace = column == KeyIDColumn || column == FingerprintColumn;
        return KeyFilterManager::instance()->font(key, monospace ? QFont(QStringLiteral("monospace")) : QFont());
    }
    case Qt::BackgroundRole:
        if (SystemInfo::isHighContrastColorSchemeInUse()) {
            return {};
        }
        return colorOrNothing(KeyFilterManager::instance()->bgColor(key));
    case Qt::ForegroundRole:
        if (SystemInfo::isHighContrastColorSchemeInUse()) {
            return {};
        }
        return colorOrNothing(KeyFilterManager::instance()->fgColor(key));
    case FingerprintRole:
        return latin1(key.primaryFingerprint());
    case KeyRole:
        return QVariant::fromValue(key);
    default:
        return {};
    }
}

QVariant AbstractKeyListModel::Private::groupData(const KeyGroup &group, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        switch (column) {
        case NameColumn:
            return group.name();
        case ProtocolColumn:
            return Formatting::type(group);
        case StatusColumn:
            return Formatting::complianceStringShort(group);
        case SummaryColumn:
            return Formatting::summaryLine(group);
        default:
            if (role == Qt::AccessibleTextRole && column >= 0 && column < ColumnCount) {
                return tvi18nc("text for screen readers", "not applicable");
            }
            return {};
        }
    case Qt::DecorationRole: {
        if (column != NameColumn && column != SummaryColumn) {
            return {};
        }
        const auto &keys = group.keys();
        const bool allUsable
            = std::all_of(keys.begin(), keys.end(), [](const GpgME::Key &key) { return canBeUsedForEncryption(key); });
        return QIcon::fromTheme(allUsable ? QStringLiteral("group") : QStringLiteral("data-warning"));
    }
    case Qt::ToolTipRole:
        return Formatting::toolTip(group, toolTipOptions);
    case Qt::FontRole:
        return QFont();
    case GroupRole:
        return QVariant::fromValue(group);
    default:
        return {};
    }
}

QVariant AbstractKeyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)) {
        return {};
    }
    const QString title = columnTitle(section);
    return title.isEmpty() ? QVariant() : QVariant(title);
}

QVariant AbstractKeyListModel::data(const QModelIndex &index, int role) const
{
    if (const GpgME::Key k = key(index); !k.isNull()) {
        return d->keyData(k, index.row(), index.column(), role);
    }
    if (const KeyGroup g = group(index); !g.isNull()) {
        return d->groupData(g, index.column(), role);
    }
    return {};
}
