// What every column of a key row and of a group row shows, per item data role.

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/models/abstractkeylistmodel_p.h>

#include <Vemo/engine/systeminfo.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/platform/tvicon_p.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QColor>
#include <QFont>
#include <QIcon>

#include <algorithm>

using namespace Vemo;

namespace {

using Column = AbstractKeyListModel::Column;

// Used for the hex strings that GpgME gives (key ID, fingerprint, keygrip), which are plain ASCII.
QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

// Used for the X.509 issuer name and serial number.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// Lets screen readers read a word instead of nothing when a name or e-mail address is empty.
QString orIfEmpty(const QString &text, const QString &placeholder)
{
    return text.isEmpty() ? placeholder : text;
}

// These four roles all go to keyText(). The clipboard role differs from display only in the Key ID
// and Fingerprint columns, where it gives the raw hex string.
bool isTextRole(int role)
{
    return role == Qt::DisplayRole || role == Qt::EditRole || role == ClipboardRole || role == Qt::AccessibleTextRole;
}

// The roles that key rows or group rows answer.
bool isAnsweredRole(int role)
{
    // This list must hold every role that keyData(), keyOnlyData() and groupData() answer. data()
    // drops any role missing here before any of them runs.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::DecorationRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
    case Qt::FontRole:
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::AccessibleTextRole:
    case FingerprintRole:
    case KeyRole:
    case GroupRole:
    case ClipboardRole:
        return true;
    default:
        return false;
    }
}

// SummaryColumn has no case, so its header is empty, just like a section outside the column range.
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

// Gives nothing for a key without a fingerprint, for a non-OpenPGP key, for a key without user
// IDs, or when no remark keys are set. It shows a loading text until the key has been listed with
// signature notations.
QVariant AbstractKeyListModel::Private::tags(KeyRowRecord &record) const
{
    const GpgME::Key &key = record.key;
    if (!key.primaryFingerprint() || key.protocol() != GpgME::OpenPGP || key.numUserIDs() == 0 || remarkKeys.empty()) {
        return {};
    }
    if (!(key.keyListMode() & GpgME::SignatureNotations)) {
        return tvi18n("Loading...");
    }
    return records.text(record, KeyRowRecord::Tags, remarkKeys);
}

// Most columns give a text that the records build and keep per key. The date columns answer the
// edit role with a date, which the sorting proxies use as their sort role.
QVariant AbstractKeyListModel::Private::keyText(KeyRowRecord &record, int row, int column, int role) const
{
    using Text = KeyRowRecord::Text;
    const GpgME::Key &key = record.key;
    const bool accessible = role == Qt::AccessibleTextRole;
    // Captures the record by reference, so the texts that the records keep are read from and
    // stored in that record.
    const auto text = [this, &record](Text which) { return records.text(record, which); };
    switch (column) {
    case NameColumn:
        if (accessible) {
            return orIfEmpty(text(Text::Name), tvi18nc("text for screen readers for an empty name", "no name"));
        }
        return text(Text::Name);
    case EMailColumn:
        if (accessible) {
            return orIfEmpty(
                text(Text::EMail), tvi18nc("text for screen readers for an empty email address", "no email"));
        }
        return text(Text::EMail);
    case ValidFromColumn:
        // A date, not text, so that sorting orders by time and not alphabetically.
        if (role == Qt::EditRole) {
            return records.date(record, KeyRowRecord::Created);
        }
        return accessible ? Formatting::accessibleCreationDate(key) : text(Text::ValidFrom);
    case ValidUntilColumn:
        if (role == Qt::EditRole) {
            return records.date(record, KeyRowRecord::Expires);
        }
        // A view asks while it paints: the remote-key test must not wait for the key cache.
        return accessible ? Formatting::accessibleExpirationDate(key, {}, KeyCacheWait::DoNotWait)
                          : text(Text::ValidUntil);
    case ProtocolColumn:
        return text(Text::Protocol);
    case KeyIDColumn:
        // The clipboard gets the unformatted key ID, while display uses the form that the records
        // give.
        if (role == ClipboardRole) {
            return latin1(key.keyID());
        }
        if (accessible) {
            return Formatting::accessibleHexID(key.keyID());
        }
        return records.keyID(record);
    case FingerprintColumn:
        if (role == ClipboardRole) {
            return latin1(key.primaryFingerprint());
        }
        if (accessible) {
            return Formatting::accessibleHexID(key.primaryFingerprint());
        }
        return text(Text::Fingerprint);
    case IssuerColumn:
        return utf8(key.issuerName());
    case SerialNumberColumn:
        return utf8(key.issuerSerial());
    case CertificationTrustColumn:
        return text(Text::CertificationTrust);
    case OriginColumn:
        // Extra origins stand in by row for keys that do not know their own.
        if (key.origin() == GpgME::Key::OriginUnknown && row >= 0 && size_t(row) < extraOrigins.size()) {
            return Formatting::origin(extraOrigins[row]);
        }
        return text(Text::Origin);
    case LastUpdateColumn:
        // Sorts by date like the other date columns.
        if (role == Qt::EditRole) {
            return records.date(record, KeyRowRecord::Updated);
        }
        return accessible ? Formatting::accessibleDate(key.lastUpdate()) : text(Text::LastUpdate);
    case StatusColumn:
        return text(Text::Status);
    case SummaryColumn:
        return text(Text::Summary);
    case TagsColumn:
        return tags(record);
    case AlgorithmColumn:
        return text(Text::Algorithm);
    case KeygripColumn:
        // The keygrip of the first subkey, that is, of the primary key.
        if (accessible) {
            return Formatting::accessibleHexID(key.subkey(0).keyGrip());
        }
        return latin1(key.subkey(0).keyGrip());
    default:
        return {};
    }
}

// Text roles go to keyText(). The icon is shown in the Name column only. The font gets a flag for
// the Key ID and Fingerprint columns. The colours come from the record's appearance; an invalid
// colour, or a high-contrast colour scheme, gives nothing, so the view uses its own palette. Every
// other role is answered from the key alone.
QVariant AbstractKeyListModel::Private::keyData(KeyRowRecord &record, int row, int column, int role) const
{
    if (isTextRole(role)) {
        return keyText(record, row, column, role);
    }
    switch (role) {
    case Qt::DecorationRole: {
        if (column != NameColumn) {
            return {};
        }
        const QIcon &icon = records.appearance(record).icon;
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::FontRole:
        return records.font(record, column == KeyIDColumn || column == FingerprintColumn);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        const KeyRowAppearance &appearance = records.appearance(record);
        const QColor &color = role == Qt::BackgroundRole ? appearance.background : appearance.foreground;
        if (!color.isValid() || SystemInfo::isHighContrastColorSchemeInUse()) {
            return {};
        }
        return color;
    }
    default:
        return keyOnlyData(record.key, role);
    }
}

// Needs no record, which is why data() answers these roles before it looks up or creates a record.
QVariant AbstractKeyListModel::Private::keyOnlyData(const GpgME::Key &key, int role) const
{
    switch (role) {
    case Qt::ToolTipRole:
        return Formatting::toolTip(key, toolTipOptions);
    case FingerprintRole:
        return latin1(key.primaryFingerprint());
    case KeyRole:
        return QVariant::fromValue(key);
    default:
        return {};
    }
}

// A group row has text only in the Name, Protocol, Status and Summary columns. Its other columns
// give nothing for display, and "not applicable" for screen readers within the column range.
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
        // A group without keys counts as usable, because all_of is true for an empty range, so it
        // gets the group icon.
        const auto &keys = group.keys();
        const bool allUsable
            = std::all_of(keys.begin(), keys.end(), [](const GpgME::Key &key) { return canBeUsedForEncryption(key); });
        return tvThemeIcon(allUsable ? QStringLiteral("group") : QStringLiteral("data-warning"));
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
    // Vertical headers and all other roles get nothing. Display, edit and tool tip roles all give
    // the column title.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)) {
        return {};
    }
    const QString title = columnTitle(section);
    return title.isEmpty() ? QVariant() : QVariant(title);
}

QVariant AbstractKeyListModel::data(const QModelIndex &index, int role) const
{
    // A view asks for roles that no row answers (alignment, check state, size hint) for every
    // cell it paints; they need no look-up of the row.
    if (!isAnsweredRole(role)) {
        return {};
    }
    // This is the fast path: a record already bound to this index answers without a key look-up.
    if (KeyRowRecord *record = d->records.atRow(index)) {
        return d->keyData(*record, index.row(), index.column(), role);
    }
    // A top-level key row's key is read in place; any other is copied out.
    const GpgME::Key *topLevel = d->records.topLevelKey(index);
    const GpgME::Key other = topLevel ? GpgME::Key() : key(index);
    if (const GpgME::Key &k = topLevel ? *topLevel : other; !k.isNull()) {
        // Who asks for the key itself (a proxy filling its rows) needs no record of what it shows.
        if (role == KeyRole || role == FingerprintRole || role == Qt::ToolTipRole) {
            return d->keyOnlyData(k, role);
        }
        // A view paints the rows in turn.
        if (topLevel) {
            // Prepares records for the next row, since a view usually asks for it next.
            d->records.prefetchAhead(index.row(), 1);
        }
        // Gets the key's record, creating it if needed. Binding it to the index lets the next call
        // for this cell take the atRow() fast path.
        KeyRowRecord &record = d->records.of(k);
        d->records.remember(index, record);
        return d->keyData(record, index.row(), index.column(), role);
    }
    // Only rows that hold no key are looked up as groups.
    if (const KeyGroup g = group(index); !g.isNull()) {
        return d->groupData(g, index.column(), role);
    }
    return {};
}

// Does the same look-up as data(), without prefetching. A key that is null or has no fingerprint
// gives nullptr instead of a record. So proxies read the same record that data() fills.
KeyRowRecord *KeyRowAccess::record(const AbstractKeyListModel &model, const QModelIndex &index)
{
    const KeyRowRecords &records = model.d->records;
    if (KeyRowRecord *record = records.atRow(index)) {
        return record;
    }
    const GpgME::Key *topLevel = records.topLevelKey(index);
    const GpgME::Key other = topLevel ? GpgME::Key() : model.key(index);
    const GpgME::Key &key = topLevel ? *topLevel : other;
    if (key.isNull() || !key.primaryFingerprint()) {
        return nullptr;
    }
    KeyRowRecord &record = records.of(key);
    records.remember(index, record);
    return &record;
}

const KeyRowRecords &KeyRowAccess::records(const AbstractKeyListModel &model)
{
    return model.d->records;
}

// Passes the pointer on to the records; a null pointer is passed on as well.
void KeyRowAccess::setTopLevelKeys(AbstractKeyListModel &model, const std::vector<GpgME::Key> *keys)
{
    model.d->records.setTopLevelKeys(keys);
}
