#include <Vemo/config/readerportselection.h>

#include <Vemo/engine/scdaemon.h>
#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/platform/tvlocalizedstring.h>

#include <gpgme++/error.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

using namespace Vemo;

class ReaderPortSelection::Private
{
public:
    explicit Private(ReaderPortSelection *qq);

    void onCurrentIndexChanged(int index);
    void onEditTextChanged(const QString &text);

    int customIndex() const { return mComboBox->count() - 1; }

    ReaderPortSelection *const q;
    QComboBox *const mComboBox;
};

ReaderPortSelection::Private::Private(ReaderPortSelection *qq) : q(qq), mComboBox(new QComboBox(qq))
{
    auto layout = new QHBoxLayout(q);
    layout->setContentsMargins({});
    layout->addWidget(mComboBox);

    mComboBox->addItem(tvi18nc("@item:inlistbox", "Default reader"));
    // Return in the custom item keeps the typed text there: by default the combo box would look
    // for an item with that text, ignoring case, and jump to it.
    mComboBox->setInsertPolicy(QComboBox::NoInsert);

    GpgME::Error err;
    const std::vector<std::string> readers = SCDaemon::getReaders(err);
    if (err) {
        qCWarning(vemoLogCategory) << "Getting available smart card readers failed:" << err;
    } else {
        for (const std::string &reader : readers) {
            const QString name = QString::fromStdString(reader);
            mComboBox->addItem(name, name);
        }
    }

    // The custom item: no text and no data until the user types into it or setValue() puts a
    // value there, so an untouched custom item reads empty, as the default reader does.
    mComboBox->addItem(QString());

    mComboBox->setToolTip(tvxi18nc("@info:tooltip",
        "<para>Select the smart card reader that GnuPG shall use.<list>"
        "<item>The first item will make GnuPG use the first reader that is found.</item>"
        "<item>The last item allows you to enter a custom reader ID or reader port number.</item>"
        "<item>All other items represent readers that were found by GnuPG.</item></list></para>"));

    connect(mComboBox, &QComboBox::currentIndexChanged, q, [this](int index) {
        onCurrentIndexChanged(index);
        Q_EMIT q->valueChanged(q->value());
    });
    connect(mComboBox, &QComboBox::editTextChanged, q, [this](const QString &text) {
        onEditTextChanged(text);
        Q_EMIT q->valueChanged(q->value());
    });
}

void ReaderPortSelection::Private::onCurrentIndexChanged(int index)
{
    const bool custom = index == customIndex();
    mComboBox->setEditable(custom);
    if (custom && mComboBox->lineEdit()) {
        mComboBox->lineEdit()->setPlaceholderText(tvi18nc("@item:inlistbox", "Custom reader ID or port number"));
    }
}

void ReaderPortSelection::Private::onEditTextChanged(const QString &text)
{
    if (mComboBox->currentIndex() != customIndex()) {
        return;
    }
    mComboBox->setItemText(customIndex(), text);
    mComboBox->setItemData(customIndex(), text);
}

ReaderPortSelection::ReaderPortSelection(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(this)) { }

ReaderPortSelection::~ReaderPortSelection() = default;

void ReaderPortSelection::setValue(const QString &value)
{
    if (value.isEmpty()) {
        d->mComboBox->setCurrentIndex(0);
        return;
    }
    // Only the reader items are searched: the custom item takes whatever is left.
    for (int i = 1; i < d->customIndex(); ++i) {
        if (d->mComboBox->itemData(i).toString() == value) {
            d->mComboBox->setCurrentIndex(i);
            return;
        }
    }
    d->mComboBox->setCurrentIndex(d->customIndex());
    d->mComboBox->setEditText(value);
}

QString ReaderPortSelection::value() const
{
    return d->mComboBox->currentData().toString();
}
