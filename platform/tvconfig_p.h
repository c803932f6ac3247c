#pragma once

// The file format of TvConfig and the in-memory layers built from it. Not installed; the tests and
// the fuzz target reach the parser and the escapes through this header.

#include <Vemo/platform/tvconfig.h>
#include <Vemo/tvf6_export.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <vector>

Q_DECLARE_LOGGING_CATEGORY(tvConfigLog)

namespace TvConfigFormat {

// One line of a configuration file. Lines we do not change are written back byte for byte.
struct Line
{
    enum Kind {
        Other, // blank line, comment, or a line we could not parse (kept, ignored)
        GroupHeader,
        Entry,
    };
    Kind kind = Other;
    QByteArray text; // the line as it is (or will be) in the file, without the line feed
    QString group; // GroupHeader: its name; Entry: the group it belongs to
    QString key; // Entry: the key without locale and markers
    QString locale; // Entry: "de" for "key[de]=", else empty
    bool locked = false; // "[$i]" after the header or the key
    QByteArray raw; // Entry: the value as written in the file (escapes not yet resolved)
};

struct Document
{
    // A byte order mark at the very start of the file. It is kept apart from the first line so that
    // edits that insert, rewrite or delete that line never push it into the middle of the file.
    bool byteOrderMark = false;
    std::vector<Line> lines;
};

// Splits a file into lines and classifies them. Warnings about unusable lines name `origin`.
TVF6_TESTS_EXPORT Document parse(const QByteArray &text, const QString &origin = QString());
TVF6_TESTS_EXPORT QByteArray serialize(const Document &doc);

// Escaped forms (see docs/config-format.md). `listElement` also escapes ",".
TVF6_TESTS_EXPORT QByteArray escapeValue(QByteArrayView bytes, bool listElement = false);
TVF6_TESTS_EXPORT QByteArray escapeKey(const QString &key);
TVF6_TESTS_EXPORT QByteArray escapeGroupName(const QString &name);
TVF6_TESTS_EXPORT QByteArray unescape(QByteArrayView raw);
// Unescaped bytes as text. Unlike QString::fromUtf8 it keeps a leading U+FEFF: inside a file it is
// part of the key, group name or value, not a byte order mark.
TVF6_TESTS_EXPORT QString decodeText(QByteArrayView utf8);
// The raw elements of a list value (split at unescaped commas, blanks around them dropped).
TVF6_TESTS_EXPORT QList<QByteArray> splitList(QByteArrayView raw);
TVF6_TESTS_EXPORT QByteArray joinList(const QStringList &list);

// Changes to a document. They keep every other line untouched.
TVF6_TESTS_EXPORT void setEntry(Document &doc, const QString &group, const QString &key, const QByteArray &raw);
TVF6_TESTS_EXPORT void deleteEntry(Document &doc, const QString &group, const QString &key);
TVF6_TESTS_EXPORT void deleteGroup(Document &doc, const QString &group);

} // namespace TvConfigFormat

// What one file (one layer of the cascade) says, looked up by group and key.
struct TVF6_TESTS_EXPORT TvConfigLayer
{
    struct Entry
    {
        QByteArray raw;
        bool locked = false;
    };
    struct Group
    {
        bool locked = false;
        QStringList keyOrder; // plain key names in order of first appearance
        QHash<QString, Entry> plain;
        QHash<QString, QHash<QString, Entry>> localized; // key -> locale -> entry
    };
    QString path;
    bool readable = true; // false: the file exists but could not be read
    TvConfigFormat::Document doc;
    QStringList groupOrder;
    QHash<QString, Group> groups;

    void rebuildIndex();
};

class TvConfig::Private
{
public:
    // `layers` ends with the user's file; the files before it are the system-wide ones, least
    // important first.
    Private(const QString &name, const QString &userPath, const QStringList &systemPaths, TvConfig::OpenFlags flags);

    struct Op
    {
        enum Kind {
            Set,
            Delete,
            DeleteGroup,
        };
        Kind kind;
        QString group;
        QString key;
        QByteArray raw;
    };

    struct Found
    {
        const TvConfigLayer::Entry *entry = nullptr;
        bool immutable = false;
    };

    Found lookup(const QString &group, const QString &key, bool localized) const;
    bool isGroupImmutable(const QString &group) const;
    bool groupExists(const QString &group) const;
    QStringList keyList(const QString &group) const;

    void writeRaw(
        const QString &group, const QString &key, const QByteArray &raw, TvConfigBase::WriteConfigFlags flags);
    void deleteEntry(const QString &group, const QString &key, TvConfigBase::WriteConfigFlags flags);
    void deleteGroup(const QString &group, TvConfigBase::WriteConfigFlags flags);
    bool sync();

    TvConfigLayer &user() { return layers.back(); }
    const TvConfigLayer &user() const { return layers.back(); }

    QString name;
    TvConfig::OpenFlags flags;
    std::vector<TvConfigLayer> layers;
    std::vector<Op> pending;
    bool dirty = false;

    // Full path of the user's file for a name in a location, and the system-wide files under it.
    static QString userFilePath(const QString &fileName, QStandardPaths::StandardLocation location);
    static QStringList systemFilePaths(const QString &fileName, QStandardPaths::StandardLocation location);
    // The application's own file name: its application name followed by `suffix`.
    static QString applicationFileName(const QString &suffix);
};
