/*
 * A password field made of a single QLineEdit inside a margin-less layout, with a checkable
 * trailing action that switches the echo mode between masked and clear. The action stays hidden
 * while the field is empty, and emptying the field unchecks it. Every text change, typed or set
 * through setPassword(), is passed on as passwordChanged().
 */
#include <Vemo/platform/tvpasswordlineedit.h>

#include <Vemo/platform/tvicon_p.h>
#include <Vemo/platform/tvlocalizedstring.h>

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>

// Holds the edit and the reveal action, both owned by the edit's Qt parent chain rather than by
// this struct.
class TvPasswordLineEdit::Private
{
public:
    QLineEdit *edit = nullptr;
    QAction *reveal = nullptr;

    // Derives the echo mode, icon, tool tip and action text from the checked state alone, so it
    // can run at any time and always leaves all four consistent.
    void updateReveal()
    {
        const bool revealed = reveal->isChecked();
        edit->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setIcon(revealed ? tvThemeIcon(QStringLiteral("hint")) : tvThemeIcon(QStringLiteral("visibility")));
        reveal->setToolTip(
            revealed ? tvi18nc("@info:tooltip", "Hide password") : tvi18nc("@info:tooltip", "Show password"));
        // The action text mirrors the tool tip so the action has a label that matches its current
        // meaning.
        reveal->setText(reveal->toolTip());
    }
};

TvPasswordLineEdit::TvPasswordLineEdit(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>())
{
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->edit = new QLineEdit(this);
    d->edit->setObjectName(QStringLiteral("passwordlineedit"));
    d->edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(d->edit);
    // Focus given to this widget goes to the edit, and the composite takes the edit's size policy
    // so it stretches like a plain line edit.
    setFocusProxy(d->edit);
    setSizePolicy(d->edit->sizePolicy());

    d->reveal = d->edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    d->reveal->setObjectName(QStringLiteral("visibilityAction"));
    d->reveal->setCheckable(true);
    d->reveal->setVisible(false);
    // Run once before the connection so the action already has its masked-state icon and tool tip
    // while it is still hidden.
    d->updateReveal();
    connect(d->reveal, &QAction::toggled, this, [this] { d->updateReveal(); });

    connect(d->edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        d->reveal->setVisible(!text.isEmpty());
        if (text.isEmpty() && d->reveal->isChecked()) {
            // The next password starts masked again.
            d->reveal->setChecked(false);
        }
        Q_EMIT passwordChanged(text);
    });
}

TvPasswordLineEdit::~TvPasswordLineEdit() = default;

void TvPasswordLineEdit::setPassword(const QString &password)
{
    // QLineEdit::setText clears the undo history and moves the cursor, so an equal text is not set
    // again.
    if (password != d->edit->text()) {
        d->edit->setText(password);
    }
}

QString TvPasswordLineEdit::password() const
{
    return d->edit->text();
}

void TvPasswordLineEdit::setClearButtonEnabled(bool enabled)
{
    d->edit->setClearButtonEnabled(enabled);
}

bool TvPasswordLineEdit::isClearButtonEnabled() const
{
    return d->edit->isClearButtonEnabled();
}

bool TvPasswordLineEdit::isPasswordRevealed() const
{
    return d->reveal->isChecked();
}

QLineEdit *TvPasswordLineEdit::lineEdit() const
{
    return d->edit;
}
