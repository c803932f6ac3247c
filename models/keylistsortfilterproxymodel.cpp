#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keyrowrecord_p.h>

#include <Vemo/filters/keyfilter.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QPointer>
#include <QRegularExpression>
#include <QStringMatcher>

#include <algorithm>
#include <cstring>
#include <optional>

using namespace Vemo;

namespace {

// The filter pattern. Texts that setFilterFixedString() escaped are searched as plain text: the
// row filter looks at several texts per key, and a plain search is many times cheaper than a
// regular expression. The plain search serves only where it finds what the expression finds.
class Pattern
{
public:
    explicit Pattern(const QRegularExpression &expression)
        : m_expression(expression)
        , m_empty(expression.pattern().isEmpty())
        , m_literal(expression.isValid() ? literalOf(expression.pattern(), expression.patternOptions()) : std::nullopt)
        , m_case(expression.patternOptions() & QRegularExpression::CaseInsensitiveOption ? Qt::CaseInsensitive
                                                                                         : Qt::CaseSensitive)
    { }

    // An empty pattern matches every text, the empty text too.
    bool isEmpty() const { return m_empty; }

    bool matches(const QString &text) const
    {
        if (m_empty) {
            return true;
        }
        return m_literal ? text.contains(*m_literal, m_case) : m_expression.match(text).hasMatch();
    }

    // What setFilterFixedString() was given, when the pattern is such a text.
    const std::optional<QString> &literal() const { return m_literal; }
    Qt::CaseSensitivity caseSensitivity() const { return m_case; }
    const QRegularExpression &expression() const { return m_expression; }

    bool matchesLatin1(const char *text) const
    {
        if (m_literal) {
            return m_empty || QLatin1StringView(text).contains(*m_literal, m_case);
        }
        return matches(QString::fromLatin1(text));
    }

private:
    static bool isAsciiLetterOrDigit(QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); }

    // Characters that an extended pattern skips besides the ASCII blanks: PCRE2's other pattern
    // white space.
    static bool isPatternWhiteSpace(QChar c)
    {
        const char16_t u = c.unicode();
        return u == 0x85 || u == 0x200E || u == 0x200F || u == 0x2028 || u == 0x2029;
    }

    // The text the pattern stands for, when it is plain text written as QRegularExpression::escape()
    // writes it: letters, digits and '_' stand for themselves, a backslash takes away the meaning
    // of any other character ("\0" is NUL). Anything else is left to the expression.
    static std::optional<QString> literalOf(const QString &pattern, QRegularExpression::PatternOptions options)
    {
        const bool extended = options & QRegularExpression::ExtendedPatternSyntaxOption;
        QString text;
        text.reserve(pattern.size());
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern.at(i);
            if (c == u'\\') {
                if (++i == pattern.size()) {
                    return {};
                }
                const QChar escaped = pattern.at(i);
                if (escaped == u'0') {
                    // "\0" followed by octal digits is one character code.
                    if (i + 1 < pattern.size() && pattern.at(i + 1) >= u'0' && pattern.at(i + 1) <= u'7') {
                        return {};
                    }
                    text += QChar(0);
                } else if (isAsciiLetterOrDigit(escaped)) {
                    return {}; // a class such as \d, a reference, an escaped letter the rule does not make
                } else {
                    text += escaped;
                }
            } else if (c.unicode() < 0x80 && !c.isLetterOrNumber() && c != u'_') {
                return {}; // an operator of the expression
            } else if (extended && isPatternWhiteSpace(c)) {
                return {}; // skipped by the expression
            } else {
                text += c;
            }
        }
        return text;
    }

    QRegularExpression m_expression;
    bool m_empty;
    std::optional<QString> m_literal;
    Qt::CaseSensitivity m_case;
};

bool userIDMatches(const Pattern &pattern, const GpgME::UserID &userID)
{
    // As the user ID is shown: UTF-8, else Latin-1.
    return pattern.matches(userIDSearchText(userID));
}

bool keyMatchesText(
    const Pattern &pattern, const GpgME::Key &key, const GpgME::UserID &userID, const QAbstractItemModel *source)
{
    if (!userID.isNull()) {
        if (userIDMatches(pattern, userID)) {
            return true;
        }
    } else if (pattern.isEmpty()) {
        if (key.numUserIDs() > 0) {
            return true;
        }
    } else {
        const std::vector<GpgME::UserID> userIDs = key.userIDs();
        if (std::any_of(userIDs.begin(), userIDs.end(),
                [&pattern](const GpgME::UserID &uid) { return userIDMatches(pattern, uid); })) {
            return true;
        }
    }
    // Tags only where the source shows them, and never the placeholder of a key whose remarks
    // were not listed yet.
    if (auto model = qobject_cast<const AbstractKeyListModel *>(source);
        model && (key.keyListMode() & GpgME::SignatureNotations)) {
        const QVariant tags = model->index(key, AbstractKeyListModel::TagsColumn).data(Qt::DisplayRole);
        if (!tags.isNull() && pattern.matches(tags.toString())) {
            return true;
        }
    }
    if (pattern.isEmpty()) {
        return key.numSubkeys() > 0;
    }
    const std::vector<GpgME::Subkey> subkeys = key.subkeys();
    return std::any_of(subkeys.begin(), subkeys.end(),
        [&pattern](const GpgME::Subkey &subkey) { return pattern.matchesLatin1(subkey.fingerprint()); });
}

// A literal searched without regard to case, ready for the texts a key list model keeps per key:
// the folded user IDs, and the fingerprints when the literal can be part of one.
class FoldedLiteral
{
public:
    explicit FoldedLiteral(const Pattern &pattern)
    {
        const std::optional<QString> &literal = pattern.literal();
        // A null character could match across the separators of the user IDs.
        if (!literal || literal->isEmpty() || pattern.caseSensitivity() != Qt::CaseInsensitive
            || literal->contains(QChar(0))) {
            return;
        }
        m_folded = foldedForSearch(*literal);
        m_matcher.setPattern(m_folded);
        m_usable = true;
        // Only a literal of hexadecimal digits (in either case) occurs in a fingerprint of
        // digits and upper-case A to F; then it does as the fingerprint spells it.
        const bool hex = std::all_of(m_folded.cbegin(), m_folded.cend(),
            [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
        if (hex) {
            m_upperHex = m_folded.toUpper().toLatin1();
        }
    }

    bool usable() const { return m_usable; }
    // With the skip table made once per literal: many proxies search every key's text for it.
    bool inUserIDs(QStringView searchText) const { return m_matcher.indexIn(searchText) >= 0; }
    // Null unless the literal can be part of a fingerprint of upper-case hexadecimal digits.
    const char *upperHex() const { return m_upperHex.isNull() ? nullptr : m_upperHex.constData(); }

private:
    bool m_usable = false;
    QString m_folded;
    QStringMatcher m_matcher {QString(), Qt::CaseSensitive};
    QByteArray m_upperHex;
};

// keyMatchesText() for a key row of a key list model, from the record the model keeps for the key.
bool keyRowMatchesText(
    const FoldedLiteral &literal, const Pattern &pattern, KeyRowRecord &record, const AbstractKeyListModel &model)
{
    const GpgME::Key &key = record.key;
    const KeyRowRecords &records = KeyRowAccess::records(model);
    if (literal.inUserIDs(records.text(record, KeyRowRecord::SearchText))) {
        return true;
    }
    if (record.known & KeyRowRecord::SignatureNotations) {
        const QVariant tags = model.index(key, AbstractKeyListModel::TagsColumn).data(Qt::DisplayRole);
        if (!tags.isNull() && pattern.matches(tags.toString())) {
            return true;
        }
    }
    if (!(record.known & KeyRowRecord::UpperHexFingerprints)) {
        const std::vector<GpgME::Subkey> subkeys = key.subkeys();
        return std::any_of(subkeys.begin(), subkeys.end(),
            [&pattern](const GpgME::Subkey &subkey) { return pattern.matchesLatin1(subkey.fingerprint()); });
    }
    const char *hex = literal.upperHex();
    if (!hex) {
        return false;
    }
    for (unsigned int i = 0, n = key.numSubkeys(); i < n; ++i) {
        if (const char *fingerprint = key.subkey(i).fingerprint(); fingerprint && std::strstr(fingerprint, hex)) {
            return true;
        }
    }
    return false;
}

bool filterMatches(const KeyFilter &filter, const GpgME::Key &key, const KeyGroup &group, const GpgME::UserID &userID)
{
    if (!userID.isNull()) {
        return filter.matches(userID, KeyFilter::Filtering);
    }
    if (!key.isNull()) {
        return filter.matches(key, KeyFilter::Filtering);
    }
    if (!group.isNull()) {
        const auto &keys = group.keys();
        return std::any_of(keys.begin(), keys.end(),
            [&filter](const GpgME::Key &member) { return filter.matches(member, KeyFilter::Filtering); });
    }
    return true;
}

} // namespace

class KeyListSortFilterProxyModel::Private
{
public:
    explicit Private(KeyListSortFilterProxyModel *owner) : q(owner) { }

    void rejudgeFrom(const QModelIndex &sourceRow);

    // The filter pattern of the last row filtered and what is made of it once per pattern.
    const Pattern &pattern(const QRegularExpression &expression)
    {
        if (!cachedPattern || !(cachedPattern->expression() == expression)) {
            cachedPattern.emplace(expression);
            foldedLiteral.emplace(*cachedPattern);
        }
        return *cachedPattern;
    }

    // The source's key list interface and, when it is one, the key list model (asked once per
    // source, not per row).
    struct Source
    {
        QPointer<const QAbstractItemModel> model;
        const KeyListModelInterface *interface = nullptr;
        const AbstractKeyListModel *keyListModel = nullptr;
    };
    const Source &source(const QAbstractItemModel *model)
    {
        if (!cachedSource.model || cachedSource.model != model) {
            cachedSource.model = model;
            cachedSource.interface = dynamic_cast<const KeyListModelInterface *>(model);
            cachedSource.keyListModel = qobject_cast<const AbstractKeyListModel *>(model);
        }
        return cachedSource;
    }

    KeyListSortFilterProxyModel *const q;
    std::shared_ptr<const KeyFilter> keyFilter;
    QList<QMetaObject::Connection> sourceConnections;
    std::optional<Pattern> cachedPattern;
    std::optional<FoldedLiteral> foldedLiteral;
    Source cachedSource;
};

// A row is shown when one of its children is: the row filter looks at them first. The base
// class judges the rows that come or change, and the rows above them are judged again here.
// Qt's own recursive filtering is not used: Qt 6.4 keeps the row table of a hidden parent without
// following the rows that come below it, so a parent shown again can miss some of its children.
KeyListSortFilterProxyModel::KeyListSortFilterProxyModel(QObject *parent)
    : AbstractKeyListSortFilterProxyModel(parent), d(std::make_unique<Private>(this))
{ }

KeyListSortFilterProxyModel::KeyListSortFilterProxyModel(const KeyListSortFilterProxyModel &other)
    : AbstractKeyListSortFilterProxyModel(other), d(std::make_unique<Private>(this))
{
    d->keyFilter = other.d->keyFilter;
}

KeyListSortFilterProxyModel::~KeyListSortFilterProxyModel() = default;

std::shared_ptr<const KeyFilter> KeyListSortFilterProxyModel::keyFilter() const
{
    return d->keyFilter;
}

void KeyListSortFilterProxyModel::setKeyFilter(const std::shared_ptr<const KeyFilter> &filter)
{
    if (filter == d->keyFilter) {
        return;
    }
    d->keyFilter = filter;
    invalidate();
}

KeyListSortFilterProxyModel *KeyListSortFilterProxyModel::clone() const
{
    return new KeyListSortFilterProxyModel(*this);
}

void KeyListSortFilterProxyModel::setSourceModel(QAbstractItemModel *source)
{
    for (const QMetaObject::Connection &connection : std::as_const(d->sourceConnections)) {
        disconnect(connection);
    }
    d->sourceConnections.clear();
    AbstractKeyListSortFilterProxyModel::setSourceModel(source);
    if (!source) {
        return;
    }
    // Connected after the base class's connections: the base class has dealt with a change when
    // the rows above it are judged.
    const auto below = [this](const QModelIndex &parent) { d->rejudgeFrom(parent); };
    d->sourceConnections = {
        connect(source, &QAbstractItemModel::rowsInserted, this, below),
        connect(source, &QAbstractItemModel::rowsRemoved, this, below),
        connect(source, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &from, int, int, const QModelIndex &to) {
                d->rejudgeFrom(from);
                d->rejudgeFrom(to);
            }),
        connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft) { d->rejudgeFrom(topLeft.parent()); }),
    };
}

// Whether each row from the top down to the given source row is shown exactly while the row
// filter accepts it; if not, every row is filtered again (which also puts right what the base
// class kept for the rows below hidden rows). A row the filter refuses has no accepted row below
// it, so the rows below the first hidden one need no look.
void KeyListSortFilterProxyModel::Private::rejudgeFrom(const QModelIndex &sourceRow)
{
    if (!sourceRow.isValid() || !q->dynamicSortFilter()) {
        return;
    }
    QModelIndexList path;
    for (QModelIndex row = sourceRow.siblingAtColumn(0); row.isValid(); row = row.parent()) {
        path.prepend(row);
    }
    for (const QModelIndex &row : std::as_const(path)) {
        const bool accepted = q->filterAcceptsRow(row.row(), row.parent());
        const bool shown = q->mapFromSource(row).isValid();
        if (accepted != shown) {
            q->invalidateRowsFilter();
            return;
        }
        if (!shown) {
            return;
        }
    }
}

bool KeyListSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    const QModelIndex rowIndex = source->index(sourceRow, 0, sourceParent);
    // A source without columns has no index for the row: nothing to judge it by, and nothing of it
    // can be shown. It passes as it stands.
    if (!rowIndex.isValid()) {
        return true;
    }
    // Every source of the library answers the key list questions; rows of any other are not ours
    // to judge by key, so none is shown.
    const Private::Source &sourceInfo = d->source(source);
    const KeyListModelInterface *interface = sourceInfo.interface;
    if (!interface) {
        return false;
    }
    for (int child = 0, children = source->rowCount(rowIndex); child < children; ++child) {
        if (filterAcceptsRow(child, rowIndex)) {
            return true;
        }
    }

    const Pattern &pattern = d->pattern(filterRegularExpression());
    const int column = filterKeyColumn();
    // Most sources answer nothing for the role: nothing to convert then.
    const QVariant userIDValue = rowIndex.data(UserIDRole);
    const GpgME::UserID userID = userIDValue.isValid() ? userIDValue.value<GpgME::UserID>() : GpgME::UserID();

    // A key row of a key list model keeps its search texts; a user-ID row searches its own user
    // ID only.
    if (column == 0 && sourceInfo.keyListModel && userID.isNull() && d->foldedLiteral->usable()) {
        // The rows are filtered in turn: the keys of the next ones are fetched meanwhile.
        if (!sourceParent.isValid()) {
            KeyRowAccess::records(*sourceInfo.keyListModel).prefetchAhead(sourceRow, 8);
        }
        if (KeyRowRecord *record = KeyRowAccess::record(*sourceInfo.keyListModel, rowIndex)) {
            if (!keyRowMatchesText(*d->foldedLiteral, pattern, *record, *sourceInfo.keyListModel)) {
                return false;
            }
            return !d->keyFilter || d->keyFilter->matches(record->key, KeyFilter::Filtering);
        }
    }

    const GpgME::Key key = interface->key(rowIndex);
    // A key row has no group: asking for one would only make an empty group.
    const KeyGroup group = key.isNull() ? interface->group(rowIndex) : KeyGroup();

    if (column != 0) {
        // A row without key and group is a placeholder ("Loading keys ...") that no search finds.
        if (key.isNull() && group.isNull() && !pattern.isEmpty()) {
            return false;
        }
        const QString text = source->index(sourceRow, column, sourceParent).data(filterRole()).toString();
        if (!pattern.matches(text)) {
            return false;
        }
    } else if (!key.isNull()) {
        if (!keyMatchesText(pattern, key, userID, source)) {
            return false;
        }
    } else if (!group.isNull()) {
        if (!pattern.matches(group.name())) {
            return false;
        }
    } else {
        return false;
    }

    return !d->keyFilter || filterMatches(*d->keyFilter, key, group, userID);
}
