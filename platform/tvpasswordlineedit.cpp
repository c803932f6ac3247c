#include <Vemo/platform/tvpasswordlineedit.h>

#include <Vemo/platform/tvlocalizedstring.h>

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// An eye, for themes without "visibility"/"hint" (and the offscreen platform, which has none).
QIcon drawnEye(bool open)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0x40, 0x40, 0x40), 2.5);
    painter.setPen(pen);
    QPainterPath lids;
    lids.moveTo(3, 16);
    lids.quadTo(16, 2, 29, 16);
    lids.quadTo(16, 30, 3, 16);
    painter.drawPath(lids);
    painter.setBrush(QColor(0x40, 0x40, 0x40));
    painter.drawEllipse(QPointF(16, 16), 4.5, 4.5);
    if (!open) {
        painter.drawLine(QPointF(5, 27), QPointF(27, 5));
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace

class TvPasswordLineEdit::Private
{
public:
    QLineEdit *edit = nullptr;
    QAction *reveal = nullptr;

    void updateReveal()
    {
        const bool revealed = reveal->isChecked();
        edit->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setIcon(revealed ? QIcon::fromTheme(QStringLiteral("hint"), drawnEye(false))
                                 : QIcon::fromTheme(QStringLiteral("visibility"), drawnEye(true)));
        reveal->setToolTip(
            revealed ? tvi18nc("@info:tooltip", "Hide password") : tvi18nc("@info:tooltip", "Show password"));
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
    setFocusProxy(d->edit);
    setSizePolicy(d->edit->sizePolicy());

    d->reveal = d->edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    d->reveal->setObjectName(QStringLiteral("visibilityAction"));
    d->reveal->setCheckable(true);
    d->reveal->setVisible(false);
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
