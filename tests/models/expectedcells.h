/*
 * Works out what each row of a key list model, of a proxy over it or of the user-ID proxy should
 * show, and reports the first cell that differs. The helpers in CellsDetail compute the expected
 * Display value, or the Edit value of a date column, for key, user-ID and group rows; a user-ID
 * row falls back to its parent key's value for every column it doesn't answer itself.
 * rowMismatch() reads the row's key, user ID and group through the model's roles and checks the
 * texts, the fonts, the tool tip and the colours column by column, as the Checks flags allow.
 * modelMismatch() walks every row at every depth. PlainTextSettings keeps the locale, the
 * attribute order and the time zone fixed, so that the expected texts are worked out under the
 * same settings the runner gives the rows.
 */
#pragma once

// What the rows of a key list model, of a proxy over it and of the user-ID proxy should show,
// worked out from the formatting service and the key filters at the moment of asking: every
// text, date, tool tip, font and colour a row answers (tags and icons aside).

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/engine/systeminfo.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/dnattributes.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QModelIndex>
#include <QVariant>

#include <ctime>

namespace Vemo::Test {

namespace CellsDetail {

using Column = AbstractKeyListModel::Column;

inline QDate dayOf(time_t time)
{
    // Zero means no date and gives a null QDate. Other values are read as unsigned 32-bit seconds,
    // so a negative time_t of -1 becomes 4294967295.
    return time == 0 ? QDate() : QDateTime::fromSecsSinceEpoch(qint64(static_cast<quint32>(time))).date();
}

// A key row's cell (Display; Edit of the date columns when edit is set); null for the tags.
inline QVariant keyCell(const GpgME::Key &key, int column, bool edit)
{
    // edit only changes the three date columns, which then expect a date value in place of the
    // formatted text; every other column ignores it.
    switch (column) {
    case Column::NameColumn:
        return Formatting::prettyName(key);
    case Column::EMailColumn:
        // A key without a primary fingerprint expects an empty e-mail text.
        return key.primaryFingerprint() ? Formatting::prettyEMail(key) : QString();
    case Column::ValidFromColumn:
        return edit ? QVariant(Formatting::creationDate(key)) : QVariant(Formatting::creationDateString(key));
    case Column::ValidUntilColumn:
        return edit ? QVariant(Formatting::expirationDate(key))
                    : QVariant(Formatting::expirationDateString(key, {}, KeyCacheWait::DoNotWait));
    case Column::ProtocolColumn:
        return Formatting::type(key);
    case Column::KeyIDColumn:
        return Formatting::prettyID(key.keyID());
    case Column::FingerprintColumn:
        return Formatting::prettyID(key.primaryFingerprint());
    case Column::IssuerColumn:
        return QString::fromUtf8(key.issuerName());
    case Column::SerialNumberColumn:
        return QString::fromUtf8(key.issuerSerial());
    case Column::CertificationTrustColumn:
        return Formatting::ownerTrustShort(key.ownerTrust());
    case Column::OriginColumn:
        return Formatting::origin(key.origin());
    case Column::LastUpdateColumn:
        return edit ? QVariant(dayOf(key.lastUpdate())) : QVariant(Formatting::dateString(key.lastUpdate()));
    case Column::StatusColumn:
        return Formatting::complianceStringShort(key);
    case Column::SummaryColumn:
        return Formatting::summaryLine(key);
    case Column::AlgorithmColumn:
        return Formatting::prettyAlgorithmName(key.subkey(0).algoName());
    case Column::KeygripColumn:
        return QString::fromLatin1(key.subkey(0).keyGrip());
    default:
        // Columns with no expected value give a null QVariant, which rowMismatch() skips, so the
        // model may answer anything there.
        return {};
    }
}

// A user-ID row's own cell, else the key row's.
inline QVariant userIDCell(const GpgME::UserID &userID, int column, bool edit)
{
    const GpgME::Key key = userID.parent();
    switch (column) {
    case Column::NameColumn:
        // OpenPGP user-ID rows expect the user ID's own name; other protocols expect the name of
        // the parent key.
        return key.protocol() == GpgME::OpenPGP ? Formatting::prettyName(userID) : Formatting::prettyName(key);
    case Column::EMailColumn:
        return Formatting::prettyEMail(userID);
    case Column::OriginColumn:
        return Formatting::origin(userID.origin());
    case Column::LastUpdateColumn:
        return edit ? QVariant(dayOf(userID.lastUpdate())) : QVariant(Formatting::dateString(userID.lastUpdate()));
    case Column::StatusColumn:
        return Formatting::complianceStringShort(userID);
    case Column::SummaryColumn:
        return Formatting::summaryLine(userID);
    default:
        // Columns a user-ID row doesn't override expect the key row's value, with the same edit
        // flag.
        return keyCell(key, column, edit);
    }
}

inline QVariant groupCell(const KeyGroup &group, int column)
{
    switch (column) {
    case Column::NameColumn:
        return group.name();
    case Column::ProtocolColumn:
        return Formatting::type(group);
    case Column::StatusColumn:
        return Formatting::complianceStringShort(group);
    case Column::SummaryColumn:
        return Formatting::summaryLine(group);
    default:
        // Groups expect texts only in these four columns; the others stay unchecked.
        return {};
    }
}

inline QVariant colour(const QColor &color)
{
    // An invalid colour expects no value at all, so a model that answers nothing for the role
    // passes.
    return color.isValid() ? QVariant(color) : QVariant();
}

inline QString differs(const QModelIndex &index, const char *what, const QVariant &shown, const QVariant &expected)
{
    // Message in the form "row 2 column 3 text: shown instead of expected", with both values as
    // strings.
    return QStringLiteral("row %1 column %2 %3: %4 instead of %5")
        .arg(index.row())
        .arg(index.column())
        .arg(QLatin1String(what), shown.toString(), expected.toString());
}

} // namespace CellsDetail

// What rowMismatch() compares: the name, or the texts and dates of every column; the fonts and
// colours; the tool tip.
enum Checks {
    NameOnly = 0,
    AllColumns = 1,
    Looks = 2,
    ToolTips = 4,
    Everything = AllColumns | Looks | ToolTips,
};

// The first difference between what the row shows in each of its columns and what it should
// show, or an empty text. toolTipOptions: those of the key list model below.
inline QString rowMismatch(const QModelIndex &row, int toolTipOptions, int checks = Everything)
{
    using namespace CellsDetail;
    // A row that carries neither a key nor a group gives an empty result without any check.
    const auto key = row.data(KeyRole).value<GpgME::Key>();
    const QVariant userIDData = row.data(UserIDRole);
    const auto userID = userIDData.value<GpgME::UserID>();
    const auto group = row.data(GroupRole).value<KeyGroup>();
    if (key.isNull() && group.isNull()) {
        return {};
    }
    const KeyFilterManager *manager = KeyFilterManager::instance();
    // Without AllColumns, only the first column is checked.
    const int columns = (checks & AllColumns) ? int(AbstractKeyListModel::ColumnCount) : 1;
    for (int column = 0; column < columns; ++column) {
        const QModelIndex index = row.siblingAtColumn(column);
        const auto check = [&index](const char *what, int role, const QVariant &expected) {
            const QVariant shown = index.data(role);
            return shown == expected ? QString() : differs(index, what, shown, expected);
        };
        QString problem;
        if (!key.isNull()) {
            const bool dates = column == Column::ValidFromColumn || column == Column::ValidUntilColumn
                || column == Column::LastUpdateColumn;
            // Display is checked first, then Edit on the date columns; the first difference found
            // is kept.
            for (const bool edit : {false, true}) {
                if (edit && !dates) {
                    continue;
                }
                // A row with a user ID takes the user-ID expectations, otherwise the key's.
                const QVariant expected
                    = userID.isNull() ? keyCell(key, column, edit) : userIDCell(userID, column, edit);
                if (expected.isValid() && problem.isEmpty()) {
                    problem = check(edit ? "edit" : "text", edit ? Qt::EditRole : Qt::DisplayRole, expected);
                }
            }
            if (problem.isEmpty() && (checks & Looks)
                && (column == Column::NameColumn || column == Column::KeyIDColumn)) {
                // The key ID column expects the filter manager's font built on a "monospace" base;
                // the name column expects it built on the default QFont.
                const bool monospace = column == Column::KeyIDColumn;
                const QFont base = monospace ? QFont(QStringLiteral("monospace")) : QFont();
                problem = check("font", Qt::FontRole, manager->font(key, base));
            }
            if (problem.isEmpty() && column == Column::NameColumn && (checks & ToolTips)) {
                problem = check("tool tip", Qt::ToolTipRole, Formatting::toolTip(key, toolTipOptions));
            }
            if (problem.isEmpty() && column == Column::NameColumn && (checks & Looks)) {
                QVariant foreground, background;
                // User-ID rows expect user-ID colours unless high contrast mode is active.
                // Otherwise key colours apply unless a high-contrast scheme is in use, in which
                // case both colours are expected to be empty. A user-ID row in high contrast mode
                // therefore falls through to the key's colours.
                if (!userID.isNull() && !SystemInfo::isHighContrastModeActive()) {
                    foreground = colour(manager->fgColor(userID));
                    background = colour(manager->bgColor(userID));
                } else if (!SystemInfo::isHighContrastColorSchemeInUse()) {
                    foreground = colour(manager->fgColor(key));
                    background = colour(manager->bgColor(key));
                }
                if (problem.isEmpty()) {
                    problem = check("foreground", Qt::ForegroundRole, foreground);
                }
                if (problem.isEmpty()) {
                    problem = check("background", Qt::BackgroundRole, background);
                }
            }
        } else {
            // Group rows have no Edit, font or colour checks: only the texts and the tool tip of
            // the name column.
            if (const QVariant expected = groupCell(group, column); expected.isValid()) {
                problem = check("text", Qt::DisplayRole, expected);
            }
            if (problem.isEmpty() && column == Column::NameColumn && (checks & ToolTips)) {
                problem = check("tool tip", Qt::ToolTipRole, Formatting::toolTip(group, toolTipOptions));
            }
        }
        if (!problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

// rowMismatch() for every row of the model, at every depth.
inline QString modelMismatch(
    const QAbstractItemModel &model, int toolTipOptions, int checks = Everything, const QModelIndex &parent = {})
{
    // Depth first: a row is checked before its children, and the first problem ends the walk.
    for (int row = 0, rows = model.rowCount(parent); row < rows; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (QString problem = rowMismatch(index, toolTipOptions, checks); !problem.isEmpty()) {
            return problem;
        }
        if (QString problem = modelMismatch(model, toolTipOptions, checks, index); !problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

// For the life of the object, the settings the test runner gives the rows' texts (the default
// attribute order, American English, UTC), whatever a test sets meanwhile; the time zone of the
// environment comes back at its end.
class PlainTextSettings
{
public:
    // The environment's TZ is saved before UTC is set; when TZ is unset, qgetenv() returns a null
    // array, which the destructor uses to unset it again.
    PlainTextSettings() : m_zone(qgetenv("TZ")) { apply("UTC"); }
    // Only the time zone goes back to what it was; the attribute order and the locale are set to
    // the same values again.
    ~PlainTextSettings() { apply(m_zone); }
    PlainTextSettings(const PlainTextSettings &) = delete;
    PlainTextSettings &operator=(const PlainTextSettings &) = delete;

private:
    static void apply(const QByteArray &zone)
    {
        DNAttributes::setOrder({});
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // A null zone means TZ was unset at the start, so it is removed again rather than set to
        // an empty value.
        zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
        // tzset() makes the C time functions read the changed TZ.
        tzset();
        QCoreApplication::processEvents();
    }

    const QByteArray m_zone;
};

} // namespace Vemo::Test
