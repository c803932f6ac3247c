#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/filters/keyfilter.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/qgpgme/enginetext_p.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace Vemo;

class KeyListSortFilterProxyModel::Private
{
public:
    std::shared_ptr<const KeyFilter> keyFilter;
};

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

    const QRegularExpression &m_expression;
    bool m_empty;
    std::optional<QString> m_literal;
    Qt::CaseSensitivity m_case;
};

bool userIDMatches(const Pattern &pattern, const GpgME::UserID &userID)
{
    // As the user ID is shown: UTF-8, else Latin-1.
    return pattern.matches(QGpgME::fromEngineText(userID.id()));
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

// A row is shown when one of its children is (the row filter looks at them first); the base
// class then also judges a row anew when rows below it come, go or change.
KeyListSortFilterProxyModel::KeyListSortFilterProxyModel(QObject *parent)
    : AbstractKeyListSortFilterProxyModel(parent), d(std::make_unique<Private>())
{
    setRecursiveFilteringEnabled(true);
}

KeyListSortFilterProxyModel::KeyListSortFilterProxyModel(const KeyListSortFilterProxyModel &other)
    : AbstractKeyListSortFilterProxyModel(other), d(std::make_unique<Private>(*other.d))
{
    setRecursiveFilteringEnabled(true);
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

bool KeyListSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    // Every source of the library answers the key list questions; rows of any other are not ours
    // to judge by key, so none is shown.
    const auto *interface = dynamic_cast<const KeyListModelInterface *>(source);
    if (!interface) {
        return false;
    }

    const QModelIndex rowIndex = source->index(sourceRow, 0, sourceParent);
    for (int child = 0, children = source->rowCount(rowIndex); child < children; ++child) {
        if (filterAcceptsRow(child, rowIndex)) {
            return true;
        }
    }

    const QRegularExpression expression = filterRegularExpression();
    const Pattern pattern(expression);
    const int column = filterKeyColumn();
    const GpgME::Key key = interface->key(rowIndex);
    const KeyGroup group = interface->group(rowIndex);
    const GpgME::UserID userID = rowIndex.data(UserIDRole).value<GpgME::UserID>();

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
