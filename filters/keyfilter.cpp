/*
 * Builds the KeyFilter base, which only registers meta types, and the FontDescription value type
 * that filters hand out: a private record of three style flags and an optional complete font.
 * resolve() merges descriptions so several matching filters can combine, and font() turns the
 * merged result into a QFont over a base font.
 */
#include <Vemo/filters/keyfilter.h>

#include <utility>

using namespace Vemo;

KeyFilter::KeyFilter()
{
    // Under their written names, so that both travel in the QVariants of the filter models. Done
    // on first use rather than at load time: loading the library builds nothing.
    static const bool registered = [] {
        qRegisterMetaType<KeyFilter::MatchContexts>("Vemo::KeyFilter::MatchContexts");
        qRegisterMetaType<std::shared_ptr<KeyFilter>>("std::shared_ptr<Vemo::KeyFilter>");
        return true;
    }();
    Q_UNUSED(registered)
}

class KeyFilter::FontDescription::Private
{
public:
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    bool fullFont = false;
    QFont font;
};

KeyFilter::FontDescription::FontDescription() : d(std::make_unique<Private>()) { }

// Deep copy: each description owns its own Private, so changing a copy never alters the original.
KeyFilter::FontDescription::FontDescription(const FontDescription &other) : d(std::make_unique<Private>(*other.d)) { }

KeyFilter::FontDescription &KeyFilter::FontDescription::operator=(const FontDescription &other)
{
    if (this != &other) {
        d = std::make_unique<Private>(*other.d);
    }
    return *this;
}

// The source gets a fresh default Private instead of a null one, so d is never null and every
// member function may dereference it.
KeyFilter::FontDescription::FontDescription(FontDescription &&other) noexcept
    : d(std::exchange(other.d, std::make_unique<Private>()))
{ }

KeyFilter::FontDescription &KeyFilter::FontDescription::operator=(FontDescription &&other) noexcept
{
    if (this != &other) {
        d = std::exchange(other.d, std::make_unique<Private>());
    }
    return *this;
}

KeyFilter::FontDescription::~FontDescription() = default;

KeyFilter::FontDescription KeyFilter::FontDescription::create(bool bold, bool italic, bool strikeOut)
{
    FontDescription description;
    description.d->bold = bold;
    description.d->italic = italic;
    description.d->strikeOut = strikeOut;
    return description;
}

KeyFilter::FontDescription KeyFilter::FontDescription::create(const QFont &font, bool bold, bool italic, bool strikeOut)
{
    // Starts from the flags-only description, then marks the font as complete.
    FontDescription description = create(bold, italic, strikeOut);
    description.d->fullFont = true;
    description.d->font = font;
    return description;
}

QFont KeyFilter::FontDescription::font(const QFont &base) const
{
    QFont result;
    if (d->fullFont) {
        result = d->font;
        // A base font sized in pixels has no point size (-1); keep its pixel size then, so the
        // filter's font still comes out at the size of the base.
        if (base.pointSizeF() > 0) {
            result.setPointSizeF(base.pointSizeF());
        } else if (base.pixelSize() > 0) {
            result.setPixelSize(base.pixelSize());
        }
    } else {
        result = base;
    }
    // Flags only ever switch a style on; a false flag keeps whatever the full or base font already
    // has, e.g. a bold base stays bold.
    if (d->bold) {
        result.setBold(true);
    }
    if (d->italic) {
        result.setItalic(true);
    }
    if (d->strikeOut) {
        result.setStrikeOut(true);
    }
    return result;
}

KeyFilter::FontDescription KeyFilter::FontDescription::resolve(const FontDescription &other) const
{
    FontDescription result;
    result.d->bold = d->bold || other.d->bold;
    result.d->italic = d->italic || other.d->italic;
    result.d->strikeOut = d->strikeOut || other.d->strikeOut;
    result.d->fullFont = d->fullFont || other.d->fullFont;
    // Only a font whose fullFont is set is taken; if neither side has one, the result keeps a
    // default QFont and fullFont stays false.
    if (d->fullFont) {
        result.d->font = d->font;
    } else if (other.d->fullFont) {
        result.d->font = other.d->font;
    }
    return result;
}
