#pragma once

#include <Vemo/platform/tvconfigbase.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/tvf6_export.h>

#include <QAnyStringView>
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QDebug;
class TvConfig;

// A copyable handle on one group of a configuration. A handle made from a shared configuration
// keeps it alive. Reads look at the whole cascade and return the given default when the key is
// absent or its text does not convert; writes go to the user's file. A default-constructed handle
// is invalid: it reads defaults and writes nothing.
class TVF6_EXPORT TvConfigGroup : public TvConfigBase
{
public:
    TvConfigGroup();
    TvConfigGroup(TvConfig *config, QAnyStringView group);
    TvConfigGroup(const TvSharedConfigPtr &config, QAnyStringView group);
    TvConfigGroup(const TvConfigGroup &other);
    TvConfigGroup(TvConfigGroup &&other) noexcept;
    TvConfigGroup &operator=(const TvConfigGroup &other);
    TvConfigGroup &operator=(TvConfigGroup &&other) noexcept;
    ~TvConfigGroup() override;

    bool isValid() const;
    QString name() const;
    // True when some file of the cascade has an entry in this group.
    bool exists() const;
    TvConfig *config() const;

    bool hasKey(QAnyStringView key) const;
    // The keys of the group in the order they first appear (system-wide files first).
    QStringList keyList() const;
    // Locked by "[$i]" after the group's header in some file of the cascade.
    bool isImmutable() const;
    // Locked by "[$i]" after the key, or in a locked group.
    bool isEntryImmutable(QAnyStringView key) const;

    // Ordinary reads prefer a key translated for the current locale ("Name[de]") over the plain
    // one of the same file.
    QString readEntry(QAnyStringView key, const QString &defaultValue) const;
    QString readEntry(QAnyStringView key, const char *defaultValue) const;
    QStringList readEntry(QAnyStringView key, const QStringList &defaultValue) const;
    bool readEntry(QAnyStringView key, bool defaultValue) const;
    int readEntry(QAnyStringView key, int defaultValue) const;
    unsigned int readEntry(QAnyStringView key, unsigned int defaultValue) const;
    QColor readEntry(QAnyStringView key, const QColor &defaultValue) const;
    QSize readEntry(QAnyStringView key, const QSize &defaultValue) const;
    QByteArray readEntry(QAnyStringView key, const QByteArray &defaultValue) const;
    QList<int> readEntry(QAnyStringView key, const QList<int> &defaultValue) const;
    QList<bool> readEntry(QAnyStringView key, const QList<bool> &defaultValue) const;
    // The plain key's value, never a translated one.
    QString readEntryUntranslated(QAnyStringView key, const QString &defaultValue = QString()) const;

    void writeEntry(QAnyStringView key, const QString &value, WriteConfigFlags flags = Normal);
    void writeEntry(QAnyStringView key, const char *value, WriteConfigFlags flags = Normal);
    void writeEntry(QAnyStringView key, const QStringList &value, WriteConfigFlags flags = Normal);
    void writeEntry(QAnyStringView key, bool value, WriteConfigFlags flags = Normal);
    void writeEntry(QAnyStringView key, int value, WriteConfigFlags flags = Normal);
    void writeEntry(QAnyStringView key, unsigned int value, WriteConfigFlags flags = Normal);
    void writeEntry(QAnyStringView key, const QColor &value, WriteConfigFlags flags = Normal);
    void writeEntry(QAnyStringView key, const QSize &value, WriteConfigFlags flags = Normal);
    void writeEntry(QAnyStringView key, const QByteArray &value, WriteConfigFlags flags = Normal);
    void writeEntry(QAnyStringView key, const QList<int> &value, WriteConfigFlags flags = Normal);
    void writeEntry(QAnyStringView key, const QList<bool> &value, WriteConfigFlags flags = Normal);

    // Removes the key (with its translations) from the user's file; values of system-wide files
    // show through again.
    void deleteEntry(QAnyStringView key, WriteConfigFlags flags = Normal);
    // Removes the group from the user's file.
    void deleteGroup(WriteConfigFlags flags = Normal);

    bool sync() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

// The quoted group name.
TVF6_EXPORT QDebug operator<<(QDebug debug, const TvConfigGroup &group);
