#pragma once

#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/tvf6_export.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// One setting of a skeleton: a key of a group, bound to a member of the skeleton's owner.
class TVF6_EXPORT TvConfigSkeletonItem
{
public:
    TvConfigSkeletonItem(const QString &group, const QString &key);
    virtual ~TvConfigSkeletonItem();

    TvConfigSkeletonItem(const TvConfigSkeletonItem &) = delete;
    TvConfigSkeletonItem &operator=(const TvConfigSkeletonItem &) = delete;

    QString group() const;
    QString key() const;
    QString name() const;
    void setName(const QString &name);

    // Reads the member from the configuration (the default when absent); also notes whether
    // the entry is locked.
    virtual void readConfig(TvConfig *config) = 0;
    // Writes the member; a member equal to its default removes the user's entry instead (unless a
    // system-wide file says otherwise), so that a later change of the default reaches the user.
    virtual void writeConfig(TvConfig *config) = 0;
    virtual void setDefault() = 0;
    virtual bool isDefault() const = 0;
    virtual QVariant property() const = 0;
    virtual void setProperty(const QVariant &value) = 0;

    bool isImmutable() const;

protected:
    void readImmutability(const TvConfigGroup &group);

private:
    class Private;
    std::unique_ptr<Private> d;
};

// Exported so that its instantiations have one type identity across libraries (dynamic_cast).
template<typename T>
class TVF6_EXPORT TvConfigSkeletonGenericItem : public TvConfigSkeletonItem
{
public:
    TvConfigSkeletonGenericItem(const QString &group, const QString &key, T &reference, T defaultValue)
        : TvConfigSkeletonItem(group, key), mReference(reference), mDefault(defaultValue)
    { }

    T &value() { return mReference; }
    const T &value() const { return mReference; }
    void setValue(const T &v) { mReference = v; }
    const T &defaultValue() const { return mDefault; }

    void readConfig(TvConfig *config) override
    {
        TvConfigGroup cg(config, group());
        mReference = cg.readEntry(key(), mDefault);
        readImmutability(cg);
    }
    void writeConfig(TvConfig *config) override
    {
        TvConfigGroup cg(config, group());
        if (mReference == mDefault) {
            cg.deleteEntry(key(), TvConfigBase::Persistent);
            // A system-wide file may say otherwise; then the default has to be written out.
            if (cg.hasKey(key()) && !(cg.readEntry(key(), mDefault) == mDefault))
                cg.writeEntry(key(), mReference, TvConfigBase::Persistent);
        } else {
            cg.writeEntry(key(), mReference, TvConfigBase::Persistent);
        }
    }
    void setDefault() override { mReference = mDefault; }
    bool isDefault() const override { return mReference == mDefault; }
    QVariant property() const override { return QVariant::fromValue(mReference); }
    void setProperty(const QVariant &v) override { mReference = v.value<T>(); }

protected:
    T &mReference;
    T mDefault;
};

// A set of settings bound to members, read from one configuration. Every item reads its value
// from the configuration when it is added.
class TVF6_EXPORT TvCoreConfigSkeleton : public QObject
{
    Q_OBJECT
public:
    using ItemBool = TvConfigSkeletonGenericItem<bool>;
    using ItemUInt = TvConfigSkeletonGenericItem<unsigned int>;
    using ItemString = TvConfigSkeletonGenericItem<QString>;
    using ItemStringList = TvConfigSkeletonGenericItem<QStringList>;

    // An int with optional bounds. Values outside them, from the file or set by a program, are
    // clamped to the nearest bound.
    class TVF6_EXPORT ItemInt : public TvConfigSkeletonGenericItem<int>
    {
    public:
        ItemInt(const QString &group, const QString &key, int &reference, int defaultValue = 0);
        void setMinValue(int minimum);
        void setMaxValue(int maximum);
        void readConfig(TvConfig *config) override;
        void setProperty(const QVariant &value) override;

    private:
        int clamped(int value) const;
        bool mHasMin = false;
        bool mHasMax = false;
        int mMin = 0;
        int mMax = 0;
    };

    // An empty name opens the application's own configuration file.
    explicit TvCoreConfigSkeleton(const QString &configName = QString(), QObject *parent = nullptr);
    explicit TvCoreConfigSkeleton(TvSharedConfigPtr config, QObject *parent = nullptr);
    ~TvCoreConfigSkeleton() override;

    void setCurrentGroup(const QString &group);
    QString currentGroup() const;

    // Takes ownership; an empty name means the item's key. The item reads its value at once.
    void addItem(TvConfigSkeletonItem *item, const QString &name = QString());
    ItemBool *addItemBool(
        const QString &name, bool &reference, bool defaultValue = false, const QString &key = QString());
    ItemInt *addItemInt(const QString &name, int &reference, int defaultValue = 0, const QString &key = QString());
    ItemUInt *addItemUInt(
        const QString &name, unsigned int &reference, unsigned int defaultValue = 0, const QString &key = QString());
    ItemString *addItemString(const QString &name, QString &reference, const QString &defaultValue = QString(),
        const QString &key = QString());
    ItemStringList *addItemStringList(const QString &name, QStringList &reference,
        const QStringList &defaultValue = QStringList(), const QString &key = QString());

    TvConfigSkeletonItem *findItem(const QString &name) const;
    QList<TvConfigSkeletonItem *> items() const;
    // True when the item's entry (or its group) is locked; false for an unknown name.
    bool isImmutable(const QString &name) const;

    // Re-reads every item from the configuration.
    void read();
    // Writes every item and syncs; false when the file could not be written.
    bool save();
    // Sets every member to its default (nothing is written until save()).
    void setDefaults();

    TvConfig *config() const;
    TvSharedConfigPtr sharedConfig() const;

Q_SIGNALS:
    void configChanged();

private:
    class Private;
    std::unique_ptr<Private> d;
};
