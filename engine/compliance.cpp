/*
 * Key capability tests forward to the Compat layer, while the DeVSCompliance functions report
 * compliance as never active and accept every algorithm, key and user ID, so compliantAlgorithms()
 * returns all available ones. decorate() still marks a button with an icon and a coloured
 * background, and gpgComplianceP() compares gpg's compliance option from the crypto configuration
 * with a mode.
 */
#include <Vemo/engine/compliance.h>

#include <Vemo/engine/cryptoconfigutils.h>
#include <Vemo/engine/gnupg.h>
#include <Vemo/engine/gpgmecompat.h>

#include <Vemo/platform/tvcolorscheme.h>
#include <Vemo/platform/tvicon_p.h>
#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/protocol.h>

#include <QIcon>
#include <QPalette>
#include <QPushButton>

bool Vemo::keyHasCertify(const GpgME::Key &key)
{
    return Compat::hasCertify(key);
}

bool Vemo::keyHasSign(const GpgME::Key &key)
{
    return Compat::hasSign(key);
}

bool Vemo::keyHasEncrypt(const GpgME::Key &key)
{
    return Compat::hasEncrypt(key);
}

bool Vemo::keyHasAuthenticate(const GpgME::Key &key)
{
    return Compat::hasAuthenticate(key);
}

bool Vemo::DeVSCompliance::isActive()
{
    return false;
}

bool Vemo::DeVSCompliance::isCompliant()
{
    return false;
}

bool Vemo::DeVSCompliance::isBetaCompliance()
{
    return false;
}

bool Vemo::DeVSCompliance::algorithmIsCompliant(std::string_view)
{
    return true;
}

bool Vemo::DeVSCompliance::allSubkeysAreCompliant(const GpgME::Key &)
{
    return true;
}

bool Vemo::DeVSCompliance::userIDIsCompliant(const GpgME::UserID &)
{
    return true;
}

bool Vemo::DeVSCompliance::keyIsCompliant(const GpgME::Key &)
{
    return true;
}

const std::vector<std::string> &Vemo::DeVSCompliance::compliantAlgorithms(GpgME::Protocol protocol)
{
    return availableAlgorithms(protocol);
}

const std::vector<std::string> &Vemo::DeVSCompliance::preferredCompliantAlgorithms()
{
    // Never destroyed: objects that go at the end of the process may still need it.
    static std::vector<std::string> &algorithms = *new std::vector<std::string>;
    // Filled on the first call that finds it empty; if preferredAlgorithms() is empty too, the
    // copy is retried on later calls.
    if (algorithms.empty()) {
        const auto &preferred = preferredAlgorithms();
        algorithms.insert(algorithms.end(), preferred.begin(), preferred.end());
    }
    return algorithms;
}

void Vemo::DeVSCompliance::decorate(QPushButton *button)
{
    // Decorates as not compliant: the security-medium icon and a negative background.
    decorate(button, false);
}

void Vemo::DeVSCompliance::decorate(QPushButton *button, bool compliant)
{
    if (!button) {
        return;
    }
    button->setIcon(tvThemeIcon(compliant ? QStringLiteral("security-high") : QStringLiteral("security-medium")));
    // The palette is copied, adjusted and set back, so only this button's background changes.
    QPalette palette = button->palette();
    TvColorScheme::adjustBackground(palette,
        compliant ? TvColorScheme::PositiveBackground : TvColorScheme::NegativeBackground, button->backgroundRole(),
        TvColorScheme::Button);
    button->setPalette(palette);
}

QString Vemo::DeVSCompliance::name()
{
    // Both forms return an empty name.
    return {};
}

QString Vemo::DeVSCompliance::name(bool)
{
    return {};
}

bool Vemo::gnupgUsesDeVsCompliance()
{
    return DeVSCompliance::isActive();
}

bool Vemo::gnupgIsDeVsCompliant()
{
    return DeVSCompliance::isCompliant();
}

bool Vemo::gpgComplianceP(const char *mode)
{
    const QGpgME::CryptoConfigEntry *entry = getCryptoConfigEntry(QGpgME::cryptoConfig(), "gpg", "compliance");
    // Without gpg's compliance entry no mode can match.
    if (!entry) {
        return false;
    }
    // Exact, case-sensitive comparison; a null mode compares against the empty string.
    return entry->stringValue() == QLatin1String(mode ? mode : "");
}
