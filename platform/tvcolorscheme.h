#pragma once

#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/tvf6_export.h>

#include <QBrush>
#include <QPalette>

#include <memory>

// Colours for one colour group and colour set, taken from the application palette, with fixed
// readable tints for the positive, neutral and negative roles. A configuration, when given, may
// override single colours in its group "Colors:<Set>" (for example "Colors:View") with the keys
// "Background<Role>" and "Foreground<Role>" ("BackgroundNegative=255,200,200").
class TVF6_EXPORT TvColorScheme
{
public:
    enum ColorSet {
        View = 0,
        Window = 1,
        Button = 2,
        Selection = 3,
        Tooltip = 4,
    };

    enum BackgroundRole {
        NormalBackground = 0,
        AlternateBackground = 1,
        ActiveBackground = 2,
        LinkBackground = 3,
        VisitedBackground = 4,
        NegativeBackground = 5,
        NeutralBackground = 6,
        PositiveBackground = 7,
    };

    enum ForegroundRole {
        NormalText = 0,
        InactiveText = 1,
        ActiveText = 2,
        LinkText = 3,
        VisitedText = 4,
        NegativeText = 5,
        NeutralText = 6,
        PositiveText = 7,
    };

    explicit TvColorScheme(QPalette::ColorGroup group = QPalette::Normal, ColorSet set = View,
        TvSharedConfigPtr config = TvSharedConfigPtr());
    TvColorScheme(const TvColorScheme &other);
    TvColorScheme(TvColorScheme &&other) noexcept;
    TvColorScheme &operator=(const TvColorScheme &other);
    TvColorScheme &operator=(TvColorScheme &&other) noexcept;
    ~TvColorScheme();

    QBrush background(BackgroundRole role = NormalBackground) const;
    QBrush foreground(ForegroundRole role = NormalText) const;

    // Sets `color` of every colour group of `palette` to the scheme's background `newRole`.
    static void adjustBackground(QPalette &palette, BackgroundRole newRole = NormalBackground,
        QPalette::ColorRole color = QPalette::Base, ColorSet set = View,
        TvSharedConfigPtr config = TvSharedConfigPtr());

private:
    class Private;
    std::unique_ptr<Private> d;
};
