#pragma once

#include <Vemo/tvf6_export.h>

#include <QString>

#include <memory>

// Which colour scheme the application has chosen. No scheme is chosen until it says so.
class TVF6_EXPORT TvColorSchemeManager
{
public:
    static TvColorSchemeManager *instance();

    // Empty while the application has chosen no scheme.
    QString activeSchemeId() const;
    // The application's choice; an empty id goes back to "none chosen".
    void activateScheme(const QString &schemeId);

    ~TvColorSchemeManager();

private:
    TvColorSchemeManager();
    class Private;
    std::unique_ptr<Private> d;
};
