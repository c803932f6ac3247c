#pragma once

#include <Vemo/platform/tvconfigbase.h>
#include <Vemo/tvf6_export.h>

#include <QAnyStringView>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <memory>

class TvConfigGroup;
class TvSharedConfig;

// A configuration file in the INI form of docs/config-format.md, read through its cascade: the
// system-wide files of the location (XDG_CONFIG_DIRS) under the user's file (XDG_CONFIG_HOME). All
// writes go to the user's file, on sync() and when the object is destroyed. Like all of this layer it is
// used from one thread at a time.
class TVF6_EXPORT TvConfig : public TvConfigBase
{
public:
    enum OpenFlag {
        SimpleConfig = 0x00, // the user's file only
        CascadeConfig = 0x02, // system-wide files under the user's file
        FullConfig = CascadeConfig,
    };
    Q_DECLARE_FLAGS(OpenFlags, OpenFlag)

    // A relative name lives in `location`; an absolute one is used as is; an empty name is the
    // application's own file (its application name followed by "rc").
    explicit TvConfig(const QString &fileName = QString(), OpenFlags flags = FullConfig,
        QStandardPaths::StandardLocation location = QStandardPaths::GenericConfigLocation);
    ~TvConfig() override;

    TvConfig(const TvConfig &) = delete;
    TvConfig &operator=(const TvConfig &) = delete;

    // The file name as opened (resolved for an empty name), not the full path.
    QString name() const;
    // The full path of the user's file, which all writes go to.
    QString filePath() const;

    // Group names in a fixed order: as they first appear, going from the least important
    // system-wide file to the user's file. Only groups with at least one entry are listed.
    QStringList groupList() const;
    bool hasGroup(QAnyStringView group) const;
    TvConfigGroup group(QAnyStringView group);
    const TvConfigGroup group(QAnyStringView group) const;
    void deleteGroup(QAnyStringView group, WriteConfigFlags flags = Normal);
    bool isGroupImmutable(QAnyStringView group) const;

    bool sync() override;
    // True when there are changes that sync() has not yet written.
    bool isDirty() const;

    class Private;

protected:
    TvConfig(Private *d);
    // The owner that group handles keep alive; null for a plain TvConfig.
    virtual std::shared_ptr<TvConfig> sharedSelf() const;

private:
    friend class TvConfigGroup;
    std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TvConfig::OpenFlags)
