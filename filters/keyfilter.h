#pragma once

#include <Vemo/vemo_export.h>

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QMetaType>
#include <QString>

#include <memory>

namespace GpgME {
class Key;
class UserID;
} // namespace GpgME

namespace Vemo {

// A predicate over keys and their user IDs that also carries how a list shows the filter and the
// keys it matches. Filters are shared (std::shared_ptr<KeyFilter>) and used on the GUI thread.
class VEMO_EXPORT KeyFilter
{
public:
    enum MatchContext {
        NoMatchContext = 0x0,
        // Matching keys take the filter's colours, font and icon.
        Appearance = 0x1,
        // The filter is offered for restricting key lists.
        Filtering = 0x2,
        AnyMatchContext = Appearance | Filtering,
    };
    Q_DECLARE_FLAGS(MatchContexts, MatchContext)

    // How a filter wants the font of matching keys changed.
    class VEMO_EXPORT FontDescription
    {
    public:
        FontDescription();
        FontDescription(const FontDescription &other);
        FontDescription &operator=(const FontDescription &other);
        // A moved-from description is the default one (no flags, no font).
        FontDescription(FontDescription &&other) noexcept;
        FontDescription &operator=(FontDescription &&other) noexcept;
        ~FontDescription();

        static FontDescription create(bool bold, bool italic, bool strikeOut);
        // A complete font that replaces the base font (except for its size).
        static FontDescription create(const QFont &font, bool bold, bool italic, bool strikeOut);

        QFont font(const QFont &base) const;
        // The flags of both added up; the full font of this one wins over the other's.
        FontDescription resolve(const FontDescription &other) const;

    private:
        class Private;
        std::unique_ptr<Private> d;
    };

    virtual ~KeyFilter() = default;

protected:
    // Registers the filter types with the meta-type system on first use.
    KeyFilter();

public:
    virtual bool matches(const GpgME::Key &key, MatchContexts contexts) const = 0;
    virtual bool matches(const GpgME::UserID &userID, MatchContexts contexts) const = 0;

    virtual unsigned int specificity() const = 0;
    virtual QString id() const = 0;
    virtual MatchContexts availableMatchContexts() const = 0;

    virtual QColor fgColor() const = 0;
    virtual QColor bgColor() const = 0;
    virtual QString name() const = 0;
    // The name of a theme icon.
    virtual QString icon() const = 0;
    virtual QString description() const = 0;
    virtual FontDescription fontDescription() const = 0;
};

} // namespace Vemo

Q_DECLARE_OPERATORS_FOR_FLAGS(Vemo::KeyFilter::MatchContexts)

Q_DECLARE_METATYPE(Vemo::KeyFilter::MatchContexts)
Q_DECLARE_METATYPE(std::shared_ptr<Vemo::KeyFilter>)
