/*
 * Supplies the key selection dialog's list view with two columns, the key ID with a status icon
 * and the first user ID, plus a rich-text tool tip for each key. The icon and the tool tip both
 * judge the key with checkKeyUsage against the mask the strategy was made with. The tool tip adds
 * a compliance row only while DeVS compliance is active. The strategy class is in an anonymous
 * namespace, so code outside this file gets one only through newKeyUsageColumnStrategy.
 */
#include <Vemo/selection/keyselectioncolumns_p.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/selection/keyusagemask.h>
#include <Vemo/widgets/vemo_ui_debug_p.h>

#include <QFontMetrics>
#include <QIcon>

#include <gpgme++/key.h>

#include <algorithm>

namespace {

// OpenPGP user IDs are read as UTF-8, and any other protocol's user IDs are distinguished names
// made readable by prettyDN; a missing or empty first user ID gives an empty string.
QString firstUserIDText(const GpgME::Key &key)
{
    const char *id = key.userID(0).id();
    if (!id || !*id) {
        return QString();
    }
    return key.protocol() == GpgME::OpenPGP ? QString::fromUtf8(id) : Vemo::Formatting::prettyDN(id);
}

// Key material goes into the tool tip's rich text, so it is escaped.
QString tableRow(const QString &label, const QString &value)
{
    // Both arguments are inserted as given, so the value may carry markup such as the bold status;
    // callers escape any text taken from the key before it gets here.
    return QStringLiteral("<tr><td align=\"right\"><b>%1: </b></td><td>%2</td></tr>").arg(label, value);
}

QString orUnknown(const QString &text)
{
    return text.isEmpty() ? tvi18n("unknown") : text;
}

class ColumnStrategy : public Vemo::KeyListView::ColumnStrategy
{
public:
    explicit ColumnStrategy(unsigned int keyUsage)
        : m_keyGoodPix(QStringLiteral(":/libvemora/key_ok"))
        , m_keyBadPix(QStringLiteral(":/libvemora/key_bad"))
        , m_keyUnknownPix(QStringLiteral(":/libvemora/key_unknown"))
        , m_keyValidPix(QStringLiteral(":/libvemora/key"))
        , m_keyUsage(keyUsage)
    {
        if (keyUsage == 0) {
            qCWarning(vemoUiLogCategory) << "KeySelectionDialog: keyUsage == 0. You want to use AllKeys instead.";
        }
    }

    QString title(int column) const override
    {
        switch (column) {
        case 0:
            return tvi18n("Key ID");
        case 1:
            return tvi18n("User ID");
        default:
            return QString();
        }
    }

    int width(int column, const QFontMetrics &metrics) const override
    {
        if (column != 0) {
            return Vemo::KeyListView::ColumnStrategy::width(column, metrics);
        }
        // Room for the key ID as the column shows it (sixteen digits in four groups), the status
        // icon in front of it and a margin; room for eight digits only would cut every ID short.
        int widest = 0;
        // Iterating the string literal also visits its terminating null, which the test below
        // skips; the widest hex digit sets the width reserved for every one of the sixteen.
        for (const char digit : "0123456789ABCDEF") {
            if (digit) {
                widest = std::max(widest, metrics.boundingRect(QLatin1Char(digit)).width());
            }
        }
        // When the metrics report no width for any digit, only the icon and the margin are
        // reserved: 32 pixels.
        if (widest == 0) {
            return 2 * 16;
        }
        // Example: digits at most 7 pixels wide and a 3-pixel space give 16*7 + 3*3 + 16 + 32 =
        // 169 pixels.
        return 16 * widest + 3 * metrics.horizontalAdvance(QLatin1Char(' ')) + 16 + 2 * 16;
    }

    QString text(const GpgME::Key &key, int column) const override
    {
        switch (column) {
        case 0:
            // A key without a key ID shows a translated placeholder rather than an empty cell.
            if (const char *keyID = key.keyID()) {
                return Vemo::Formatting::prettyID(keyID);
            }
            return tvkxi18n("<placeholder>unknown</placeholder>").toString(TvLocalizedString::PlainText);
        case 1:
            return firstUserIDText(key);
        default:
            return QString();
        }
    }

    QString accessibleText(const GpgME::Key &key, int column) const override
    {
        const char *keyID = key.keyID();
        // Only the key ID column has accessible text: accessibleHexID spells the ID out for screen
        // readers.
        return column == 0 && keyID ? Vemo::Formatting::accessibleHexID(keyID) : QString();
    }

    QString toolTip(const GpgME::Key &key, int) const override
    {
        // Any protocol other than OpenPGP, an unknown one included, is described as S/MIME.
        const bool smime = key.protocol() != GpgME::OpenPGP;
        const QString owner = orUnknown(firstUserIDText(key)).toHtmlEscaped();
        QString status;
        // checkKeyUsage writes its verdict text into status, and that text appears in the Status
        // row whether or not the key is usable.
        const bool usable = Vemo::checkKeyUsage(key, m_keyUsage, &status);
        const GpgME::Subkey subkey = key.subkey(0);

        QString html = QStringLiteral("<qt><p style=\"style='white-space:pre'\">");
        html += smime ? tvi18n("S/MIME key for <b>%1</b>", owner) : tvi18n("OpenPGP key for <b>%1</b>", owner);
        html += QStringLiteral("</p><table>");
        html += tableRow(tvi18n("Valid from"), Vemo::Formatting::creationDateString(subkey).toHtmlEscaped());
        html += tableRow(
            tvi18n("Valid until"), Vemo::Formatting::expirationDateString(subkey, QString()).toHtmlEscaped());
        html += tableRow(tvi18nc("Key fingerprint", "Fingerprint"),
            orUnknown(QString::fromLatin1(key.primaryFingerprint())).toHtmlEscaped());
        if (smime) {
            const char *issuer = key.issuerName();
            html += tableRow(tvi18nc("Key issuer", "Issuer"),
                orUnknown(issuer ? Vemo::Formatting::prettyDN(issuer) : QString()).toHtmlEscaped());
        }
        // The status is escaped before the bold tags are added for an unusable key, so only those
        // tags remain markup.
        status = status.toHtmlEscaped();
        html += tableRow(
            tvi18nc("Key status", "Status"), usable ? status : QStringLiteral("<b>") + status + QStringLiteral("</b>"));
        if (Vemo::DeVSCompliance::isActive()) {
            html += tableRow(
                tvi18nc("Compliance of key", "Compliance"), Vemo::DeVSCompliance::name(key.isDeVs()).toHtmlEscaped());
        }
        html += QStringLiteral("</table></qt>");
        return html;
    }

    QIcon icon(const GpgME::Key &key, int column) const override
    {
        if (column != 0) {
            return QIcon();
        }
        // Only a validating listing can tell whether the key is usable.
        if (!(key.keyListMode() & GpgME::Validate)) {
            return m_keyUnknownPix;
        }
        // The order matters: a key from a non-validating listing is unknown before usability is
        // tested, and an unusable key is bad whatever its validity.
        if (!Vemo::checkKeyUsage(key, m_keyUsage)) {
            return m_keyBadPix;
        }
        // An S/MIME key that passes checkKeyUsage is good without any look at user ID validity.
        if (key.protocol() == GpgME::CMS) {
            return m_keyGoodPix;
        }
        // For OpenPGP, the first user ID's validity decides: Marginal or higher is good, but under
        // active DeVS compliance a non-compliant key gets the plain key icon; Never also gets the
        // plain key icon, and Unknown or Undefined ends as unknown.
        switch (key.userID(0).validity()) {
        case GpgME::UserID::Marginal:
        case GpgME::UserID::Full:
        case GpgME::UserID::Ultimate:
            if (Vemo::DeVSCompliance::isActive() && !key.isDeVs()) {
                return m_keyValidPix;
            }
            return m_keyGoodPix;
        case GpgME::UserID::Never:
            return m_keyValidPix;
        case GpgME::UserID::Unknown:
        case GpgME::UserID::Undefined:
            break;
        }
        return m_keyUnknownPix;
    }

private:
    const QIcon m_keyGoodPix;
    const QIcon m_keyBadPix;
    const QIcon m_keyUnknownPix;
    const QIcon m_keyValidPix;
    const unsigned int m_keyUsage;
};

} // namespace

// Hands out a raw new strategy; the view it is given to takes ownership.
Vemo::KeyListView::ColumnStrategy *Vemo::Selection::newKeyUsageColumnStrategy(unsigned int keyUsage)
{
    return new ColumnStrategy(keyUsage);
}
