/*
 * Declares a value type for what an about box shows of one component: its name, description,
 * version, web address and licence. Every field defaults to empty and the licence to Unknown. An
 * object that is moved from by construction is left empty but still usable.
 */
#pragma once

#include <Vemo/platform/tvaboutlicense.h>
#include <Vemo/tvf6_export.h>

#include <QString>

#include <memory>

// What an about box says of one component an application uses.
class TVF6_EXPORT TvAboutComponent
{
public:
    explicit TvAboutComponent(const QString &name = QString(), const QString &description = QString(),
        const QString &version = QString(), const QString &webAddress = QString(),
        TvAboutLicense::LicenseKey licenseKey = TvAboutLicense::Unknown);
    TvAboutComponent(const TvAboutComponent &other);
    TvAboutComponent(TvAboutComponent &&other) noexcept;
    TvAboutComponent &operator=(const TvAboutComponent &other);
    TvAboutComponent &operator=(TvAboutComponent &&other) noexcept;
    ~TvAboutComponent();

    QString name() const;
    QString description() const;
    QString version() const;
    QString webAddress() const;
    TvAboutLicense license() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
