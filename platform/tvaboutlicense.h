/*
 * Declares a copyable, movable wrapper around one licence key from a fixed list. The key defaults
 * to Unknown, and key() is its only accessor.
 */
#pragma once

#include <Vemo/tvf6_export.h>

#include <memory>

// The licence of a component, by its well-known key.
class TVF6_EXPORT TvAboutLicense
{
public:
    // Each key has an explicit number, so changing one changes what any stored number maps to.
    enum LicenseKey {
        Unknown = 0,
        GPL_V2 = 1,
        LGPL_V2 = 2,
        BSDL = 3,
        Artistic = 4,
        GPL_V3 = 5,
        LGPL_V3 = 6,
        LGPL_V2_1 = 7,
    };

    explicit TvAboutLicense(LicenseKey key = Unknown);
    TvAboutLicense(const TvAboutLicense &other);
    TvAboutLicense(TvAboutLicense &&other) noexcept;
    TvAboutLicense &operator=(const TvAboutLicense &other);
    TvAboutLicense &operator=(TvAboutLicense &&other) noexcept;
    ~TvAboutLicense();

    LicenseKey key() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
