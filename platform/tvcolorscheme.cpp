/*
 * Builds the eight background and eight foreground colours of a scheme from one colour group of
 * the application palette, choosing the palette roles by colour set. Derived roles are per-channel
 * RGB blends of the set's background with another palette colour, and the negative, neutral and
 * positive roles use fixed tints picked by whether that background is dark. A configuration, when
 * given, then replaces each colour whose key its "Colors:<set>" group holds. Every constructor and
 * assignment leaves d pointing at a Private, so the accessors can always dereference it.
 */
#include <Vemo/platform/tvcolorscheme.h>

#include <Vemo/platform/tvconfiggroup.h>

#include <QGuiApplication>

namespace {

// Moves each channel of a toward b by bias, rounding and clamping to 0..255; channels 255 and 0
// with bias 0.25 give int(255 - 63.75 + 0.5) = 191. Alpha is not blended: the result is always
// opaque.
QColor mix(const QColor &a, const QColor &b, qreal bias)
{
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    auto blend = [bias](int p, int q) { return qBound(0, int(p + (q - p) * bias + 0.5), 255); };
    return QColor(blend(x.red(), y.red()), blend(x.green(), y.green()), blend(x.blue(), y.blue()));
}

bool isDark(const QColor &c)
{
    // HSL lightness runs 0..255; below 128 counts as dark.
    return c.toHsl().lightness() < 128;
}

// The fixed tints: on light backgrounds dark, saturated text; on dark backgrounds lighter ones.
struct Tint
{
    QColor onLight;
    QColor onDark;
};
const Tint negativeTint {QColor(191, 3, 3), QColor(246, 116, 116)};
const Tint neutralTint {QColor(176, 85, 10), QColor(246, 182, 92)};
const Tint positiveTint {QColor(0, 110, 40), QColor(95, 214, 129)};

// Both key arrays are in role order, so index i names role i's key; setNames is in ColorSet order.
const char *const backgroundKeys[] = {"BackgroundNormal", "BackgroundAlternate", "BackgroundActive", "BackgroundLink",
    "BackgroundVisited", "BackgroundNegative", "BackgroundNeutral", "BackgroundPositive"};
const char *const foregroundKeys[] = {"ForegroundNormal", "ForegroundInactive", "ForegroundActive", "ForegroundLink",
    "ForegroundVisited", "ForegroundNegative", "ForegroundNeutral", "ForegroundPositive"};
const char *const setNames[] = {"View", "Window", "Button", "Selection", "Tooltip"};

} // namespace

class TvColorScheme::Private
{
public:
    QColor background[8];
    QColor foreground[8];
};

TvColorScheme::TvColorScheme(QPalette::ColorGroup group, ColorSet set, TvSharedConfigPtr config) : d(new Private)
{
    // Without a QGuiApplication a default QPalette is used.
    const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    QPalette::ColorRole bgRole = QPalette::Base;
    QPalette::ColorRole fgRole = QPalette::Text;
    switch (set) {
    case View:
        break;
    case Window:
        bgRole = QPalette::Window;
        fgRole = QPalette::WindowText;
        break;
    case Button:
        bgRole = QPalette::Button;
        fgRole = QPalette::ButtonText;
        break;
    case Selection:
        bgRole = QPalette::Highlight;
        fgRole = QPalette::HighlightedText;
        break;
    case Tooltip:
        bgRole = QPalette::ToolTipBase;
        fgRole = QPalette::ToolTipText;
        break;
    }
    const QColor bg = palette.color(group, bgRole);
    const QColor fg = palette.color(group, fgRole);
    // Darkness is judged on the set's own background, so the tint pair matches the surface the
    // text is drawn on.
    const bool dark = isDark(bg);
    auto tint = [dark](const Tint &t) { return dark ? t.onDark : t.onLight; };

    d->background[NormalBackground] = bg;
    // Only View takes AlternateBase from the palette; the other sets move their background 5%
    // toward their text colour.
    d->background[AlternateBackground]
        = set == View ? palette.color(group, QPalette::AlternateBase) : mix(bg, fg, 0.05);
    // Active, link and visited backgrounds are faint washes of the matching palette colour over
    // the background.
    d->background[ActiveBackground] = mix(bg, palette.color(group, QPalette::Highlight), 0.3);
    d->background[LinkBackground] = mix(bg, palette.color(group, QPalette::Link), 0.2);
    d->background[VisitedBackground] = mix(bg, palette.color(group, QPalette::LinkVisited), 0.2);
    d->background[NegativeBackground] = mix(bg, tint(negativeTint), 0.25);
    d->background[NeutralBackground] = mix(bg, tint(neutralTint), 0.25);
    d->background[PositiveBackground] = mix(bg, tint(positiveTint), 0.25);

    d->foreground[NormalText] = fg;
    // Inactive text lies 40% of the way from the text colour to the background.
    d->foreground[InactiveText] = mix(fg, bg, 0.4);
    d->foreground[ActiveText] = palette.color(group, QPalette::Highlight);
    d->foreground[LinkText] = palette.color(group, QPalette::Link);
    d->foreground[VisitedText] = palette.color(group, QPalette::LinkVisited);
    d->foreground[NegativeText] = tint(negativeTint);
    d->foreground[NeutralText] = tint(neutralTint);
    d->foreground[PositiveText] = tint(positiveTint);

    // The bounds check keeps setNames[set] inside the array for any int cast to ColorSet; each key
    // the group lacks keeps the computed colour as its default.
    if (config && int(set) >= 0 && int(set) < int(std::size(setNames))) {
        const TvConfigGroup cg(config, QStringLiteral("Colors:") + QLatin1String(setNames[set]));
        for (int i = 0; i < 8; ++i) {
            d->background[i] = cg.readEntry(backgroundKeys[i], d->background[i]);
            d->foreground[i] = cg.readEntry(foregroundKeys[i], d->foreground[i]);
        }
    }
}

TvColorScheme::TvColorScheme(const TvColorScheme &other) : d(new Private(*other.d)) { }

// The moved-from object gets a fresh Private, so it stays usable, with default, invalid colours.
TvColorScheme::TvColorScheme(TvColorScheme &&other) noexcept
    : d(std::exchange(other.d, std::make_unique<Private>())) { }

TvColorScheme &TvColorScheme::operator=(const TvColorScheme &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

TvColorScheme &TvColorScheme::operator=(TvColorScheme &&other) noexcept
{
    // Swapping hands this object's previous colours to other.
    if (this != &other)
        std::swap(d, other.d);
    return *this;
}

TvColorScheme::~TvColorScheme() = default;

QBrush TvColorScheme::background(BackgroundRole role) const
{
    const int i = int(role);
    // A role outside 0..7 falls back to the normal background; foreground() does the same with
    // normal text.
    return QBrush(i >= 0 && i < 8 ? d->background[i] : d->background[NormalBackground]);
}

QBrush TvColorScheme::foreground(ForegroundRole role) const
{
    const int i = int(role);
    return QBrush(i >= 0 && i < 8 ? d->foreground[i] : d->foreground[NormalText]);
}

void TvColorScheme::adjustBackground(
    QPalette &palette, BackgroundRole newRole, QPalette::ColorRole color, ColorSet set, TvSharedConfigPtr config)
{
    // One scheme is built per group, so each group's brush comes from that group of the palette;
    // Normal is the same group as Active in Qt.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, color, TvColorScheme(group, set, config).background(newRole));
}
