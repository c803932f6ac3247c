#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/filters/keyfilter.h>
#include <Vemo/keycache/keygroup.h>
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
// regular expression.
class Pattern
{
public:
    explicit Pattern(const QRegularExpression &expression)
        : m_expression(expression)
        , m_empty(expression.pattern().isEmpty())
        , m_literal(literalOf(expression.pattern()))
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
    // What QRegularExpression::escape() was given, when the pattern is one of its results.
    static std::optional<QString> literalOf(const QString &pattern)
    {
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
                    text += QChar(0);
                } else if (escaped.isLetterOrNumber()) {
                    return {}; // a class such as \d, or an escaped letter the rule does not make
                } else {
                    text += escaped;
                }
            } else if (c.unicode() < 0x80 && !c.isLetterOrNumber() && c != u'_') {
                return {}; // an operator of the expression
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
    return pattern.matches(QString::fromUtf8(userID.id()));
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

KeyListSortFilterProxyModel::KeyListSortFilterProxyModel(QObject *parent)
    : AbstractKeyListSortFilterProxyModel(parent), d(std::make_unique<Private>())
{ }

KeyListSortFilterProxyModel::KeyListSortFilterProxyModel(const KeyListSortFilterProxyModel &other)
    : AbstractKeyListSortFilterProxyModel(other), d(std::make_unique<Private>(*other.d))
{ }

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
