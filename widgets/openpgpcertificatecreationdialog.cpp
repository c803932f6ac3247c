/*
 * Builds and runs the dialog that collects what an OpenPGP key generation needs: the user ID from
 * a NameAndEmailWidget, an algorithm from the compliance list and the configuration, an expiry
 * date within the Expiration rules, passphrase protection and, optionally, team-key usage. The
 * constructor fills the fields from OpenPGPCertificateCreationConfig and the engine's
 * configuration; setKeyParameters() presets them and keyParameters() turns the current choice back
 * into a KeyParameters. OK goes through checkAccept(), which gathers every problem into one error
 * box and accepts only when there is none. Whether the engine makes team keys is found by trial
 * runs of gpg, kept per engine for the life of the process.
 */
#include <Vemo/widgets/openpgpcertificatecreationdialog.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/engine/cryptoconfigutils.h>
#include <Vemo/engine/gnupg.h>
#include <Vemo/engine/gpgmecompat.h>
#include <Vemo/engine/keyparameters.h>
#include <Vemo/engine/keyusage.h>
#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/platform/tvadjustingscrollarea.h>
#include <Vemo/platform/tvbreakabletext_p.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvdatecombobox.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvmessagebox.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/widgets/animatedexpander.h>
#include <Vemo/widgets/expiration.h>
#include <Vemo/widgets/nameandemailwidget.h>
#include <Vemo/widgets/nameandemailwidget_p.h>
#include <Vemo/widgets/openpgpcertificatecreationconfig.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <gpgme++/engineinfo.h>
#include <gpgme++/global.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

using namespace Vemo;

namespace {

// The algorithms the engine may generate, in the order of the compliance service; filled once.
const QStringList &compliantAlgorithmNames()
{
    // Never destroyed: objects that go at the end of the process may still need it.
    static const QStringList &algorithms = *new QStringList([]() {
        // Runs only at the first call, through the initialization of the local static; every later
        // call returns the same list.
        QStringList names;
        for (const std::string &name : DeVSCompliance::compliantAlgorithms(GpgME::OpenPGP)) {
            names.append(QString::fromStdString(name));
        }
        return names;
    }());
    return algorithms;
}

bool containsCaseInsensitive(const QStringList &list, const QString &text)
{
    return list.contains(text, Qt::CaseInsensitive);
}

// Grows the dialog when its content asks for more room (an inline error under a field), so that
// no option slips behind the scroll bar while the screen has room for it. The user's own larger
// size is kept.
class GrowWithContent : public QObject
{
public:
    // Parented to the dialog, so the filter goes with it; it watches the scroll area's content
    // widget, which gets a layout request whenever its content changes size.
    GrowWithContent(QWidget *content, QDialog *dialog) : QObject(dialog), m_dialog(dialog)
    {
        content->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // The check is deferred by a zero timer so that sizeHint() already reflects the new
        // layout; the dialog is the timer's context, so no check runs for a dialog that is gone.
        if (event->type() == QEvent::LayoutRequest) {
            // Once the layouts have taken the change in.
            QTimer::singleShot(0, m_dialog, [dialog = m_dialog] {
                // Capped at the screen's available height, e.g. a hint of 1200 pixels on a screen
                // with 1000 available asks for 1000.
                int wanted = dialog->sizeHint().height();
                if (const QScreen *screen = dialog->screen()) {
                    wanted = std::min(wanted, screen->availableSize().height());
                }
                // Only grows: a dialog the user made taller keeps its height, and the width is
                // left alone.
                if (wanted > dialog->height()) {
                    dialog->resize(dialog->width(), wanted);
                }
            });
        }
        // False, so the layout request still reaches the content widget.
        return false;
    }

private:
    QDialog *const m_dialog;
};

// Outcome of asking the engine; Unknown also covers a missing gpg path, a trial home that could
// not be made, a timeout, a crash, or an ordinary trial that did not pass.
enum class TeamKeys {
    Taken,
    Refused,
    Unknown,
};

// Whether gpg takes the parameter block of a key with the given usage, tried with %dry-run in a
// home of its own: nothing is generated, no agent is started, the user's home is not touched.
std::optional<bool> engineTakesUsage(const QString &gpg, KeyUsage usage, const QDeadlineTimer &deadline)
{
    // A fixed ed25519 primary key with the usage under test; the ordinary and the team trial
    // differ only in the usage, so a different outcome comes from the usage alone.
    KeyParameters trial(KeyParameters::OpenPGP);
    trial.setKeyType(GpgME::Subkey::AlgoEDDSA);
    trial.setKeyCurve(QStringLiteral("ed25519"));
    trial.setKeyUsage(usage);
    trial.setName(QStringLiteral("Team key trial"));
    // %no-protection keeps gpg from asking for a passphrase, %dry-run keeps it from generating
    // anything.
    trial.setControlStatements({QStringLiteral("%no-protection"), QStringLiteral("%dry-run")});
    // gpg reads the lines inside the wrapper that gpgme takes off.
    QStringList lines = trial.toString().split(u'\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString &line) { return line.contains(QLatin1String("GnupgKeyParms")); });

    // The temporary home is removed when the function returns, on every path; if it cannot be
    // made, the engine is not asked at all.
    const QTemporaryDir home;
    if (!home.isValid()) {
        return std::nullopt;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // --no-options reads no options file, --no-autostart starts no agent, --batch and --no-tty
    // keep gpg from prompting; output and errors are merged for the debug log.
    process.start(gpg,
        {QStringLiteral("--homedir"), home.path(), QStringLiteral("--batch"), QStringLiteral("--no-tty"),
            QStringLiteral("--no-options"), QStringLiteral("--no-autostart"), QStringLiteral("--gen-key")});
    // Both waits draw on the one deadline shared by the two trials, so the second gets what the
    // first left; once it has run out, the wait gets 0.
    if (!process.waitForStarted(int(deadline.remainingTime()))) {
        return std::nullopt;
    }
    // The parameter lines go to stdin, ending with a newline so the last line is complete; closing
    // the channel gives gpg the end of input.
    process.write(lines.join(u'\n').toUtf8() + '\n');
    process.closeWriteChannel();
    // A timeout or a crash is no answer: the process is killed and given one more second to end
    // before QProcess goes out of scope.
    if (!process.waitForFinished(int(deadline.remainingTime())) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    qCDebug(vemoLogCategory) << "engineTakesUsage" << usage.value() << process.exitCode() << process.readAll();
    // Exit code 0 means gpg took the parameters; any other code counts as a refusal.
    return process.exitCode() == 0;
}

// Whether this engine makes team keys (the group usage): asked of the engine itself, once per
// engine (its executable and version), since versions differ. The trial runs on the GUI thread, so
// it gets a short bound (it takes some 15 ms): an engine that does not answer within it is judged
// unknown for this engine and not asked again, so it costs one wait per process, not one per dialog.
TeamKeys engineTeamKeys()
{
    // One verdict is kept; an engine with a different key replaces it rather than being added next
    // to it.
    struct Verdict
    {
        QString engine;
        TeamKeys answer;
    };
    // Never destroyed: a dialog may be shown from objects that go at the end of the process.
    static std::optional<Verdict> &kept = *new std::optional<Verdict>;
    const char *version = GpgME::engineInfo(GpgME::GpgEngine).version();
    const QString gpg = gpgPath();
    // The key joins the gpg path and its version with a newline; a missing version counts as
    // empty, so an update of either asks again.
    const QString engine = gpg + u'\n' + QString::fromLatin1(version ? version : "");
    if (kept && kept->engine == engine) {
        return kept->answer;
    }
    // Nothing is kept for an empty path, so each call tries again once a path is known.
    if (gpg.isEmpty()) {
        return TeamKeys::Unknown;
    }
    // 1.5 seconds for both trials together.
    const QDeadlineTimer deadline(1500);
    // The same block with an ordinary usage must pass, or a refusal would say nothing about teams.
    const std::optional<bool> ordinary = engineTakesUsage(gpg, KeyUsage(KeyUsage::Certify | KeyUsage::Sign), deadline);
    // The team trial runs only after the ordinary one passed; a failed or unanswered ordinary
    // trial leaves team empty and the verdict Unknown.
    const std::optional<bool> team = ordinary.value_or(false)
        ? engineTakesUsage(gpg, KeyUsage(KeyUsage::Certify | KeyUsage::Group), deadline)
        : std::nullopt;
    if (!team) {
        qCWarning(vemoLogCategory) << "engineTeamKeys" << "could not ask" << gpg << "about team keys";
        kept = Verdict {engine, TeamKeys::Unknown};
        return kept->answer;
    }
    // Taken or Refused only when both trials finished, e.g. ordinary exit 0 and team exit 2 gives
    // Refused.
    kept = Verdict {engine, *team ? TeamKeys::Taken : TeamKeys::Refused};
    return kept->answer;
}

// The engine's version as a text that cannot be read as markup.
QString engineVersionText()
{
    const char *version = GpgME::engineInfo(GpgME::GpgEngine).version();
    const QString text = QString::fromLatin1(version ? version : "");
    // Only a version that starts with a digit and holds nothing but letters, digits and . + ~ -
    // passes, e.g. "1.2.3-beta"; anything else gives an empty text, and the caller's message then
    // names no version.
    static const QRegularExpression plainVersion(QStringLiteral("^[0-9][0-9A-Za-z.+~-]*$"));
    return plainVersion.match(text).hasMatch() ? text : QString();
}

} // namespace

// Holds the dialog's widgets and the steps that set them up and judge them; q is the dialog they
// belong to.
class OpenPGPCertificateCreationDialog::Private
{
public:
    explicit Private(OpenPGPCertificateCreationDialog *qq);

    void setUpAlgorithms();
    void setExpiryDate(QDate date);
    QDate chosenExpirationDate() const;
    int layoutMargins() const;
    void checkAccept();
    QString teamKeyRefusal() const;
    void updateTeamKeyOption();

    OpenPGPCertificateCreationDialog *const q;
    QLabel *infoLabel = nullptr;
    TvAdjustingScrollArea *scrollArea = nullptr;
    NameAndEmailWidget *nameAndEmail = nullptr;
    QCheckBox *withPassCheckBox = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    QCheckBox *expiryCB = nullptr;
    QLabel *expiryLabel = nullptr;
    TvDateComboBox *expiryDE = nullptr;
    QComboBox *keyAlgo = nullptr;
    QLabel *keyAlgoLabel = nullptr;
    AnimatedExpander *expander = nullptr;
    // Starts hidden; shown by showTeamKeyOption(), or by checkAccept() when a checked option has
    // to be unchecked.
    QCheckBox *groupCB = nullptr;
};

OpenPGPCertificateCreationDialog::Private::Private(OpenPGPCertificateCreationDialog *qq) : q(qq)
{
    auto mainLayout = new QVBoxLayout(q);

    // The caller's text as written; a long word (a path, an address) wraps instead of widening
    // the dialog beyond its screen.
    infoLabel = new TvBreakableTextLabel(q);
    infoLabel->setTextFormat(Qt::PlainText);
    mainLayout->addWidget(infoLabel);

    // Only the form scrolls; the info text above and the buttons below stay outside it, so they
    // remain in view however tall the form gets.
    scrollArea = new TvAdjustingScrollArea(q);
    scrollArea->setFocusPolicy(Qt::NoFocus);
    scrollArea->setFrameStyle(QFrame::NoFrame);
    scrollArea->setBackgroundRole(q->backgroundRole());
    // No horizontal scrolling: the content is laid out to the area's width, and AdjustToContents
    // lets the area take its size from the content.
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setSizeAdjustPolicy(QScrollArea::AdjustToContents);
    auto widget = new QWidget;
    scrollArea->setWidget(widget);
    scrollArea->setWidgetResizable(true);
    auto scrollAreaLayout = new QVBoxLayout(widget);
    scrollAreaLayout->setContentsMargins(0, 0, 0, 0);

    nameAndEmail = new NameAndEmailWidget(widget);
    // The inner widget's margins are removed so its fields line up with the other rows of the
    // form.
    nameAndEmail->layout()->setContentsMargins(0, 0, 0, 0);
    scrollAreaLayout->addWidget(nameAndEmail);

    withPassCheckBox = new QCheckBox(tvi18nc("@option:check", "Protect the generated key with a passphrase."), widget);
    withPassCheckBox->setToolTip(tvi18nc("@info:tooltip",
        "Encrypts the secret key with an unrecoverable passphrase. You will be asked for the passphrase during key "
        "generation."));
    scrollAreaLayout->addWidget(withPassCheckBox);

    expander = new AnimatedExpander(tvi18nc("@title", "Advanced options"), QString(), widget);
    scrollAreaLayout->addWidget(expander);

    auto advancedLayout = new QVBoxLayout;
    keyAlgoLabel = new QLabel(tvi18nc("@label", "Key Material"), widget);
    QFont font = keyAlgoLabel->font();
    font.setWeight(QFont::Bold);
    keyAlgoLabel->setFont(font);
    advancedLayout->addWidget(keyAlgoLabel);
    keyAlgo = new QComboBox(widget);
    keyAlgoLabel->setBuddy(keyAlgo);
    advancedLayout->addWidget(keyAlgo);

    auto expiryLayout = new QHBoxLayout;
    expiryCB = new QCheckBox(widget);
    expiryCB->setAccessibleName(Expiration::validUntilLabel());
    expiryLayout->addWidget(expiryCB);
    expiryLabel = new QLabel(Expiration::validUntilLabel(), widget);
    expiryLayout->addWidget(expiryLabel);
    expiryDE = new TvDateComboBox(widget);
    expiryLayout->addWidget(expiryDE, 1);
    advancedLayout->addLayout(expiryLayout);

    // Hidden from the start, so updateTeamKeyOption() does not ask the engine until the option is
    // shown or checked.
    groupCB = new QCheckBox;
    groupCB->setText(tvi18nc("@option:check", "Set up this key for shared usage in teams"));
    groupCB->setVisible(false);
    advancedLayout->addWidget(groupCB);

    expander->setContentLayout(advancedLayout);
    scrollAreaLayout->addStretch(1);
    mainLayout->addWidget(scrollArea);
    // Deleted with the dialog; it watches the scroll content, so an error label that appears makes
    // the dialog taller instead of adding a scroll bar.
    new GrowWithContent(widget, q);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, q);
    mainLayout->addWidget(buttonBox);
}

void OpenPGPCertificateCreationDialog::Private::setUpAlgorithms()
{
    const TvConfigGroup config(TvSharedConfig::openConfig(), QStringLiteral("CertificateCreationWizard"));
    // Only RSA may be named, in any case ("RSA" passes); any other type is logged and treated as
    // not set.
    const QString storedType = config.readEntry("PGPKeyType", QString());
    QString type = storedType.toLower();
    if (!type.isEmpty() && type != QLatin1String("rsa")) {
        qCWarning(vemoLogCategory) << "Ignoring unsupported PGPKeyType" << storedType;
        type.clear();
    }
    // With RSA named and no stored sizes, three sizes are offered; the negative one marks the
    // preselection, so rsa3072 is preselected.
    QList<int> sizes = type.isEmpty() ? QList<int>() : QList<int> {2048, -3072, 4096};
    // Stored sizes replace that default, even without a type: entries "2048", " -4096" and "x"
    // give 2048 and -4096 and a warning for "x".
    if (config.hasKey("RSAKeySizes")) {
        // Read one by one: as a list of numbers, one word that is none would drop the whole
        // setting without a word.
        sizes.clear();
        for (const QString &stored : config.readEntry("RSAKeySizes", QStringList())) {
            bool ok = false;
            const int size = stored.trimmed().toInt(&ok, 10);
            if (ok) {
                sizes.append(size);
            } else {
                qCWarning(vemoLogCategory) << "Ignoring invalid RSA key size" << stored;
            }
        }
    }

    const QStringList &available = compliantAlgorithmNames();
    QStringList offered;
    QString preselected;
    if (!sizes.isEmpty()) {
        bool negativeSize = false;
        // Each size becomes a name such as rsa4096, offered only if the compliance list has it and
        // in the configured order; -3072 gives rsa3072, offered and preselected.
        for (const int size : sizes) {
            // Written in 64 bits, so that the lowest int still has a magnitude.
            const QString name = QLatin1String("rsa") + QString::number(std::llabs(static_cast<long long>(size)));
            if (available.contains(name)) {
                offered.append(name);
                // With several negative sizes, the last compliant one is preselected.
                if (size < 0) {
                    preselected = name;
                    negativeSize = true;
                }
            } else {
                qCWarning(vemoLogCategory)
                    << "Ignoring non-compliant RSA key size" << std::llabs(static_cast<long long>(size));
            }
        }
        // No configured size is compliant: the full compliance list is used below.
        if (offered.isEmpty()) {
            qCWarning(vemoLogCategory) << "Using default algorithms";
        } else if (!negativeSize) {
            for (const QString &fallback :
                {QStringLiteral("rsa3072"), QStringLiteral("rsa2048"), QStringLiteral("rsa4096")}) {
                if (offered.contains(fallback)) {
                    preselected = fallback;
                    break;
                }
            }
        }
    }
    // Also reached without any RSA configuration: every compliant algorithm is offered, in the
    // service's order.
    if (offered.isEmpty()) {
        offered = available;
    }

    // Still nothing preselected: gpg's own default_pubkey_algo decides, if the engine's
    // configuration has it and the list holds that algorithm.
    if (preselected.isEmpty()) {
        if (const QGpgME::CryptoConfig *engineConfig = QGpgME::cryptoConfig()) {
            if (const QGpgME::CryptoConfigEntry *entry
                = getCryptoConfigEntry(engineConfig, "gpg", "default_pubkey_algo")) {
                // Keeps the part before the first slash and maps the signing curve to the list's
                // name, e.g. "ed25519/cv25519" gives curve25519.
                QString algo = entry->stringValue().section(u'/', 0, 0);
                if (algo == QLatin1String("ed25519")) {
                    algo = QStringLiteral("curve25519");
                } else if (algo == QLatin1String("ed448")) {
                    algo = QStringLiteral("curve448");
                }
                if (offered.contains(algo)) {
                    preselected = algo;
                } else {
                    qCWarning(vemoLogCategory)
                        << "Failed to find gpg's default algorithm" << algo << "in algorithm selection";
                }
            }
        }
    }

    keyAlgo->addItems(offered);
    // Without a preselection the first entry is current; a preselected name was always taken from
    // offered, so findText() finds it.
    keyAlgo->setCurrentIndex(preselected.isEmpty() ? 0 : keyAlgo->findText(preselected, Qt::MatchExactly));
}

void OpenPGPCertificateCreationDialog::Private::setExpiryDate(QDate date)
{
    // A valid date is clamped into the field's range, e.g. a date after the maximum becomes the
    // maximum.
    if (date.isValid()) {
        if (expiryDE->minimumDate().isValid() && date < expiryDE->minimumDate()) {
            date = expiryDE->minimumDate();
        }
        if (expiryDE->maximumDate().isValid() && date > expiryDE->maximumDate()) {
            date = expiryDE->maximumDate();
        }
        expiryDE->setDate(date);
    } else if (!Expiration::maximumExpirationDate().isValid()) {
        expiryDE->setDate(date);
    }
    // While enabled, the checkbox follows whether a date is now set; a disabled one is left as it
    // is.
    if (expiryCB->isEnabled()) {
        expiryCB->setChecked(expiryDE->date().isValid());
    }
}

QDate OpenPGPCertificateCreationDialog::Private::chosenExpirationDate() const
{
    // Unchecked means no expiry: an invalid QDate, whatever the date field still shows.
    return expiryCB->isChecked() ? expiryDE->date() : QDate();
}

int OpenPGPCertificateCreationDialog::Private::layoutMargins() const
{
    // Left plus right only, used to widen the dialog to the expander's content width.
    const QMargins margins = q->layout()->contentsMargins();
    return margins.left() + margins.right();
}

// Why the engine makes no team key; empty where it makes them.
QString OpenPGPCertificateCreationDialog::Private::teamKeyRefusal() const
{
    // The first call for an engine may run the gpg trials on the GUI thread; later calls use the
    // kept verdict.
    switch (engineTeamKeys()) {
    case TeamKeys::Taken:
        return {};
    case TeamKeys::Refused: {
        const QString version = engineVersionText();
        return version.isEmpty() ? tvi18nc("@info", "The installed GnuPG cannot create team keys.")
                                 : tvi18nc("@info", "The installed GnuPG %1 cannot create team keys.", version);
    }
    case TeamKeys::Unknown:
        break;
    }
    // Unknown falls through to this message.
    return tvi18nc("@info", "GnuPG could not be asked whether it can create team keys.");
}

// Team keys are offered only where the engine makes them: elsewhere the option cannot be
// chosen, and says why. A team key preset by setKeyParameters() stays checked and can be
// unchecked; OK refuses it. The engine is asked only once the option is shown or checked.
void OpenPGPCertificateCreationDialog::Private::updateTeamKeyOption()
{
    // Neither shown nor checked: the engine is not asked at all.
    if (groupCB->isHidden() && !groupCB->isChecked()) {
        return;
    }
    const QString refusal = teamKeyRefusal();
    // Enabled where the engine makes team keys, and while checked, so a refused preset can still
    // be unchecked; once it is, the toggled call lands here again and disables it. The tooltip
    // gives the reason or is cleared.
    groupCB->setEnabled(refusal.isEmpty() || groupCB->isChecked());
    groupCB->setToolTip(refusal);
}

void OpenPGPCertificateCreationDialog::Private::checkAccept()
{
    // A typed date the rules refuse is no expiry of the key: the date field shows the refusal and
    // the dialog stays open, however the user confirmed it.
    if (expiryCB->isChecked() && !expiryDE->confirmInput()) {
        return;
    }
    // A required field that was never touched has not judged its text yet.
    _detail::determineInputErrors(*nameAndEmail);

    QStringList errors;
    // Asked only when neither field is required; with a required field, an empty user ID is left
    // to that field's own error.
    if (nameAndEmail->userID().isEmpty() && !nameAndEmail->nameIsRequired() && !nameAndEmail->emailIsRequired()) {
        errors.append(tvi18nc("@info", "Enter a name or an email address."));
    }
    const QString nameError = nameAndEmail->nameError();
    if (!nameError.isEmpty()) {
        errors.append(nameError);
    }
    const QString emailError = nameAndEmail->emailError();
    if (!emailError.isEmpty()) {
        errors.append(emailError);
    }
    // Checked against the Expiration rules also when the box is unchecked and the date is invalid.
    if (!Expiration::isValidExpirationDate(chosenExpirationDate())) {
        errors.append(Expiration::validityPeriodHint());
    }
    // Only a checked option is judged against the engine; the message names the option and its
    // section so the user can find it.
    if (groupCB->isChecked()) {
        const QString refusal = teamKeyRefusal();
        if (!refusal.isEmpty()) {
            errors.append(refusal + u' '
                + tvi18nc("@info", "Uncheck \"%1\" under \"%2\" to create a key without it.", groupCB->text(),
                    tvi18nc("@title", "Advanced options")));
            // Where the user can uncheck it.
            groupCB->setVisible(true);
            expander->setExpanded(true);
        }
    }
    // One error goes in a plain error box, several in a list; either way the dialog stays open.
    if (errors.isEmpty()) {
        q->accept();
    } else if (errors.size() == 1) {
        TvMessageBox::error(q, errors.first());
    } else {
        TvMessageBox::errorList(q, tvi18nc("@info", "There is a problem."), errors);
    }
}

OpenPGPCertificateCreationDialog::OpenPGPCertificateCreationDialog(QWidget *parent, Qt::WindowFlags f)
    : QDialog(parent, f), d(std::make_unique<Private>(this))
{
    // Fills the algorithm list first; setKeyParameters() can only select names that are in it.
    d->setUpAlgorithms();
    setWindowTitle(tvi18nc("@title:window", "Create OpenPGP Certificate"));

    // Read once, here; changed settings show only in a new dialog.
    const OpenPGPCertificateCreationConfig settings;
    const QStringList requiredFields = settings.requiredFields();
    // Matched ignoring case, so "name!" marks the field like "NAME!".
    const bool nameIsRequired = containsCaseInsensitive(requiredFields, QStringLiteral("NAME!"));
    const bool emailIsRequired = containsCaseInsensitive(requiredFields, QStringLiteral("EMAIL!"));

    // "and" once either field is required, "and/or" when neither is.
    d->infoLabel->setText(nameIsRequired || emailIsRequired
            ? tvi18nc("@info", "Enter a name and an email address to use for the certificate.")
            : tvi18nc("@info", "Enter a name and/or an email address to use for the certificate."));

    d->nameAndEmail->setNameIsRequired(nameIsRequired);
    d->nameAndEmail->setNameLabel(settings.nameLabel());
    // A configured hint wins; without one the placeholder text serves as the hint.
    d->nameAndEmail->setNameHint(settings.nameHint().isEmpty() ? settings.namePlaceholder() : settings.nameHint());
    // An empty regex from the settings keeps the default validator, so the pattern is set whether
    // or not one is configured.
    d->nameAndEmail->setNamePattern(settings.nameRegex());
    d->nameAndEmail->setEmailIsRequired(emailIsRequired);
    d->nameAndEmail->setEmailLabel(settings.emailLabel());
    d->nameAndEmail->setEmailHint(settings.emailHint().isEmpty() ? settings.emailPlaceholder() : settings.emailHint());
    d->nameAndEmail->setEmailPattern(settings.emailRegex());

    // HideAdvanced hides the whole expander, with algorithm, expiry and team option; their
    // preselected values still go into keyParameters().
    d->expander->setVisible(!settings.hideAdvanced());

    const QGpgME::CryptoConfigEntry *conf
        = getCryptoConfigEntry(QGpgME::cryptoConfig(), "gpg-agent", "enforce-passphrase-constraints");
    // When the agent enforces passphrase constraints the key gets a passphrase: the box is checked
    // and locked, whatever the settings say.
    if (conf && conf->boolValue()) {
        qCDebug(vemoLogCategory) << "Disabling passphrase check box because of agent config.";
        d->withPassCheckBox->setEnabled(false);
        d->withPassCheckBox->setChecked(true);
    } else {
        d->withPassCheckBox->setChecked(settings.withPassphrase());
        // Otherwise the stored default applies, and the box is locked only when the WithPassphrase
        // setting is immutable.
        d->withPassCheckBox->setEnabled(!settings.isImmutable(QStringLiteral("WithPassphrase")));
    }

    // Each toggle judges the option again, which may ask the engine.
    connect(d->groupCB, &QCheckBox::toggled, this, [this]() { d->updateTeamKeyOption(); });
    // OK does not accept at once: checkAccept() judges the input and calls accept() only without
    // errors; Cancel rejects at once.
    connect(d->buttonBox, &QDialogButtonBox::accepted, this, [this]() { d->checkAccept(); });
    connect(d->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    Expiration::setUpExpirationDateComboBox(d->expiryDE);
    // Enabled before the default date is set, so setExpiryDate() sets its checked state; with an
    // upper limit it is disabled and hidden right after.
    d->expiryCB->setEnabled(true);
    d->setExpiryDate(Expiration::defaultExpirationDate(Expiration::ExpirationOnUnlimitedValidity::InternalDefault));
    if (Expiration::maximumExpirationDate().isValid()) {
        // With an upper limit the key has to expire.
        d->expiryCB->setEnabled(false);
        d->expiryCB->setVisible(false);
    } else {
        // With an upper limit the date widgets stay enabled, as a date has to be given.
        d->expiryLabel->setEnabled(d->expiryCB->isChecked());
        d->expiryDE->setEnabled(d->expiryCB->isChecked());
    }
    connect(d->expiryCB, &QCheckBox::toggled, this, [this](bool checked) {
        d->expiryLabel->setEnabled(checked);
        d->expiryDE->setEnabled(checked);
        // Checking the box with no date fills in the default, so a checked box does not stand with
        // an empty date.
        if (checked && !d->expiryDE->date().isValid()) {
            d->setExpiryDate(
                Expiration::defaultExpirationDate(Expiration::ExpirationOnUnlimitedValidity::InternalDefault));
        }
    });

    // On expanding, the dialog grows by the content's height and to at least its width plus
    // margins, e.g. a hint height of 300 with 200 pixels of content asks for 500.
    connect(d->expander, &AnimatedExpander::startExpanding, this, [this]() {
        const QSize hint = sizeHint();
        resize(std::max(hint.width(), d->layoutMargins() + d->expander->contentWidth()),
            hint.height() + d->expander->contentHeight());
    });
    // The initial width already takes the advanced content's width into account, even while it is
    // collapsed.
    resize(std::max(sizeHint().width(), d->layoutMargins() + d->expander->contentWidth()), sizeHint().height());
}

OpenPGPCertificateCreationDialog::~OpenPGPCertificateCreationDialog() = default;

void OpenPGPCertificateCreationDialog::setName(const QString &name)
{
    d->nameAndEmail->setName(name);
}

QString OpenPGPCertificateCreationDialog::name() const
{
    return d->nameAndEmail->name();
}

void OpenPGPCertificateCreationDialog::setEmail(const QString &email)
{
    d->nameAndEmail->setEmail(email);
}

QString OpenPGPCertificateCreationDialog::email() const
{
    return d->nameAndEmail->email();
}

void OpenPGPCertificateCreationDialog::setNameLabel(const QString &label)
{
    d->nameAndEmail->setNameLabel(label);
}

void OpenPGPCertificateCreationDialog::setEmailLabel(const QString &label)
{
    d->nameAndEmail->setEmailLabel(label);
}

void OpenPGPCertificateCreationDialog::setInfoText(const QString &text)
{
    d->infoLabel->setText(text);
}

void OpenPGPCertificateCreationDialog::setProtectKeyWithPassword(bool protectKey)
{
    d->withPassCheckBox->setChecked(protectKey);
}

bool OpenPGPCertificateCreationDialog::protectKeyWithPassword() const
{
    return d->withPassCheckBox->isChecked();
}

void OpenPGPCertificateCreationDialog::showTeamKeyOption(bool show)
{
    // Showing the option may run the engine trials; hidden, it is judged only while checked.
    d->groupCB->setVisible(show);
    d->updateTeamKeyOption();
}

bool OpenPGPCertificateCreationDialog::isTeamKey() const
{
    // Counts while hidden as well, e.g. for a preset from setKeyParameters().
    return d->groupCB->isChecked();
}

QString OpenPGPCertificateCreationDialog::algoString() const
{
    // The name as listed, e.g. rsa3072 or curve25519.
    return d->keyAlgo->currentText();
}

void OpenPGPCertificateCreationDialog::setKeyParameters(const KeyParameters &parameters)
{
    // Maps the parameters back to a list name, the reverse of keyParameters(): RSA by length (3072
    // gives rsa3072), the EdDSA curves to curve25519 and curve448, the two Kyber pairs by length
    // and curve, any other curve as it is.
    const QString curve = parameters.keyCurve();
    QString algorithm;
    bool known = true;
    if (parameters.keyType() == GpgME::Subkey::AlgoRSA) {
        algorithm = QLatin1String("rsa") + QString::number(parameters.keyLength());
    } else if (curve == QLatin1String("ed25519")) {
        algorithm = QStringLiteral("curve25519");
    } else if (curve == QLatin1String("ed448")) {
        algorithm = QStringLiteral("curve448");
    } else if (parameters.subkeyType() == Compat::AlgoKyber) {
        if (parameters.subkeyLength() == 768 && curve == QLatin1String("brainpoolP256r1")) {
            algorithm = QStringLiteral("ky768_bp256");
        } else if (parameters.subkeyLength() == 1024 && curve == QLatin1String("brainpoolP384r1")) {
            algorithm = QStringLiteral("ky1024_bp384");
        } else {
            qCDebug(vemoLogCategory) << "setKeyParameters"
                                     << "Unsupported Kyber parameters" << parameters.subkeyLength() << curve;
            // Unknown Kyber parameters leave the algorithm choice as it was.
            known = false;
        }
    } else {
        algorithm = curve;
    }
    if (known) {
        const int index = d->keyAlgo->findText(algorithm, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A name not in the list is ignored and the preselection stays.
        if (index >= 0) {
            d->keyAlgo->setCurrentIndex(index);
        }
    }
    // Clamped by setExpiryDate(); an invalid date means no expiry only where no maximum exists.
    d->setExpiryDate(parameters.expirationDate());
    d->nameAndEmail->setName(parameters.name());
    const auto &emails = parameters.emails();
    // Only the first address is used; with none the field keeps its text, while the name above is
    // set even when empty.
    if (!emails.empty()) {
        d->nameAndEmail->setEmail(emails.front());
    }
    // If this changes the state, toggled runs updateTeamKeyOption(), which may ask the engine; a
    // refused team key stays checked until the user unchecks it, and checkAccept() refuses it.
    d->groupCB->setChecked(parameters.keyUsage().isGroupKey());
}

KeyParameters OpenPGPCertificateCreationDialog::keyParameters() const
{
    KeyParameters parameters(KeyParameters::OpenPGP);
    const QString algo = d->keyAlgo->currentText();
    if (algo.startsWith(QLatin1String("rsa"))) {
        // The digits after "rsa" give both lengths, e.g. rsa4096 gives 4096 for key and subkey.
        const unsigned int length = algo.mid(3).toUInt();
        parameters.setKeyType(GpgME::Subkey::AlgoRSA);
        parameters.setSubkeyType(GpgME::Subkey::AlgoRSA);
        parameters.setKeyLength(length);
        parameters.setSubkeyLength(length);
    } else if (algo == QLatin1String("curve25519") || algo == QLatin1String("curve448")) {
        // An EdDSA primary key for certifying and signing, an ECDH subkey for encryption, on the
        // matching curve pair.
        const bool is25519 = algo == QLatin1String("curve25519");
        parameters.setKeyType(GpgME::Subkey::AlgoEDDSA);
        parameters.setKeyCurve(is25519 ? QStringLiteral("ed25519") : QStringLiteral("ed448"));
        parameters.setSubkeyType(GpgME::Subkey::AlgoECDH);
        parameters.setSubkeyCurve(is25519 ? QStringLiteral("cv25519") : QStringLiteral("cv448"));
    } else if (algo == QLatin1String("ky768_bp256") || algo == QLatin1String("ky1024_bp384")) {
        // An ECDSA brainpool primary key with a Kyber subkey on the same curve: 768 with
        // brainpoolP256r1, 1024 with brainpoolP384r1.
        const bool is768 = algo == QLatin1String("ky768_bp256");
        const QString curve = is768 ? QStringLiteral("brainpoolP256r1") : QStringLiteral("brainpoolP384r1");
        parameters.setKeyType(GpgME::Subkey::AlgoECDSA);
        parameters.setKeyCurve(curve);
        parameters.setSubkeyType(Compat::AlgoKyber);
        parameters.setSubkeyCurve(curve);
        parameters.setSubkeyLength(is768 ? 768 : 1024);
    } else {
        // Any other name is taken as a curve for both an ECDSA primary key and an ECDH subkey.
        parameters.setKeyType(GpgME::Subkey::AlgoECDSA);
        parameters.setKeyCurve(algo);
        parameters.setSubkeyType(GpgME::Subkey::AlgoECDH);
        parameters.setSubkeyCurve(algo);
    }
    // A team key is for certifying the members' keys, not for signing.
    parameters.setKeyUsage(
        isTeamKey() ? KeyUsage(KeyUsage::Certify | KeyUsage::Group) : KeyUsage(KeyUsage::Certify | KeyUsage::Sign));
    // The subkey only encrypts, for ordinary and team keys alike.
    parameters.setSubkeyUsage(KeyUsage(KeyUsage::Encrypt));
    // An invalid date when the expiry box is unchecked.
    parameters.setExpirationDate(d->chosenExpirationDate());
    // An empty name or address is left out rather than set empty.
    if (!name().isEmpty()) {
        parameters.setName(name());
    }
    if (!email().isEmpty()) {
        parameters.setEmail(email());
    }
    return parameters;
}
