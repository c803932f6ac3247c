#include <Vemo/platform/tvdatecombobox.h>

#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvmessagebox.h>

#include <QCalendarWidget>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Closes a box when the window it belongs to goes away (hidden or closed): no box outlives its window.
class CloseWithWindow : public QObject
{
public:
    CloseWithWindow(QWidget *window, QDialog *box) : QObject(box), m_window(window), m_box(box)
    {
        window->installEventFilter(this);
    }
    ~CloseWithWindow() override
    {
        if (m_window) {
            m_window->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A minimised window gets a Hide event too, and stays visible.
        if (watched == m_window && event->type() == QEvent::Hide && !m_window->isVisible()) {
            m_box->reject();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QDialog *const m_box;
};

} // namespace

class TvDateComboBox::Private
{
public:
    explicit Private(TvDateComboBox *q) : q(q) { }

    TvDateComboBox *const q;
    QDate date;
    QDate minDate;
    QDate maxDate;
    QString minWarning;
    QString maxWarning;
    QMap<QDate, QString> dateMap;
    Options options = EditDate | SelectDate | DatePicker | DateKeywords;
    QPointer<QFrame> popup;
    // The editor's text as it was last judged: the text of the date, or a typed text that was
    // refused and stays for the user to mend.
    QString judgedText;
    // A warning waits for the event loop; the same refusal seen twice meanwhile warns once.
    bool warningPending = false;

    // The locale's short format, with every year written with four digits.
    QString shortFormat() const
    {
        QString format = q->locale().dateFormat(QLocale::ShortFormat);
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        format.replace(QLatin1String("yyyyyyyy"), QLatin1String("yyyy"));
        return format;
    }

    QString text(const QDate &value) const
    {
        return value.isValid() ? q->locale().toString(value, shortFormat()) : QString();
    }

    bool inRange(const QDate &value) const
    {
        if (!value.isValid()) {
            return true;
        }
        return (!minDate.isValid() || value >= minDate) && (!maxDate.isValid() || value <= maxDate);
    }

    // Why a date is refused; empty when it is taken.
    QString refusal(const QDate &value) const
    {
        if (!value.isValid()) {
            return QString();
        }
        if (minDate.isValid() && value < minDate) {
            return minWarning.isEmpty() ? tvi18nc("@info", "The date must be on or after %1.", text(minDate))
                                        : minWarning;
        }
        if (maxDate.isValid() && value > maxDate) {
            return maxWarning.isEmpty() ? tvi18nc("@info", "The date must be on or before %1.", text(maxDate))
                                        : maxWarning;
        }
        return QString();
    }

    // A null date for an empty text; nothing for a text that is no date.
    std::optional<QDate> parse(const QString &input) const
    {
        const QString trimmed = input.trimmed();
        if (trimmed.isEmpty()) {
            return QDate();
        }
        if (options.testFlag(DateKeywords)) {
            for (auto it = dateMap.cbegin(); it != dateMap.cend(); ++it) {
                if (it.value().compare(trimmed, Qt::CaseInsensitive) == 0) {
                    return it.key();
                }
            }
        }
        const QLocale locale = q->locale();
        for (const QString &format : {shortFormat(), locale.dateFormat(QLocale::LongFormat)}) {
            const QDate parsed = locale.toDate(trimmed, format);
            if (parsed.isValid()) {
                return parsed;
            }
        }
        const QDate iso = QDate::fromString(trimmed, Qt::ISODate);
        if (iso.isValid()) {
            return iso;
        }
        return std::nullopt;
    }

    void showText()
    {
        const QString shown = text(date);
        if (q->count() == 0) {
            q->addItem(shown);
        } else {
            q->setItemText(0, shown);
        }
        q->setCurrentIndex(0);
        if (QLineEdit *edit = q->lineEdit()) {
            edit->setText(shown);
        }
        judgedText = shown;
    }

    void assign(const QDate &given)
    {
        const QDate value = given.isValid() ? given : QDate();
        const bool changed = value != date;
        date = value;
        showText();
        if (changed) {
            Q_EMIT q->dateChanged(date);
        }
    }

    // Why what the user typed or picked is refused; empty when it is taken.
    QString whyRefused(const std::optional<QDate> &value) const
    {
        return value ? refusal(*value) : tvi18nc("@info", "The date you entered is invalid.");
    }

    void take(const QDate &value)
    {
        assign(value);
        Q_EMIT q->dateEntered(date);
    }

    // A date picked from the pop-up.
    void enter(const QDate &value)
    {
        const QString why = whyRefused(value);
        if (!why.isEmpty()) {
            showText();
            refuse(why);
            return;
        }
        take(value);
    }

    // Reads the typed text unless it was read already (Return, then leaving the editor). A
    // refused text stays in the editor, so that the box never seems to hold a date it does not.
    void editingFinished()
    {
        const QLineEdit *edit = q->lineEdit();
        if (!edit || edit->text() == judgedText) {
            return;
        }
        judgedText = edit->text();
        const std::optional<QDate> value = parse(judgedText);
        const QString why = whyRefused(value);
        if (!why.isEmpty()) {
            refuse(why);
            return;
        }
        take(*value);
    }

    // Whether the editor shows the date: not while it holds a refused text.
    bool showsDate() const
    {
        const QLineEdit *edit = q->lineEdit();
        return !edit || edit->text() == text(date);
    }

    void refuse(const QString &why)
    {
        if (options.testFlag(WarnOnInvalid)) {
            warn(why);
        }
    }

    void warn(const QString &message)
    {
        if (warningPending) {
            return;
        }
        warningPending = true;
        // Later, from the event loop: the refusal may come from a focus change, and a modal box
        // inside one would fight over the focus.
        QTimer::singleShot(0, q, [this, message] { showWarning(message); });
    }

    void showWarning(const QString &message)
    {
        // The focus left the editor for a button still held down, Cancel perhaps: what the press
        // does comes first.
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            QTimer::singleShot(20, q, [this, message] { showWarning(message); });
            return;
        }
        warningPending = false;
        // The window went meanwhile: a refusal does not outlive it.
        if (!q->isVisible()) {
            return;
        }
        auto dialog = new QDialog(q);
        dialog->setWindowTitle(tvi18nc("@title:window", "Invalid Date"));
        new CloseWithWindow(q->window(), dialog);
        TvMessageBox::createTvMessageBox(dialog, new QDialogButtonBox(QDialogButtonBox::Ok, dialog),
            QMessageBox::Warning, message, {}, {}, nullptr, TvMessageBox::NoOption);
    }

    void applyEditable()
    {
        const bool editable = options.testFlag(EditDate);
        if (editable == q->isEditable()) {
            return;
        }
        q->setEditable(editable);
        if (QLineEdit *edit = q->lineEdit()) {
            q->setCompleter(nullptr);
            edit->installEventFilter(q);
            QObject::connect(edit, &QLineEdit::editingFinished, q, [this] {
                // The editor lost the focus because its window went (Escape, Cancel, the close
                // button): leaving judges nothing. The text is read when it is confirmed again.
                if (q->isVisible()) {
                    editingFinished();
                }
            });
        }
        showText();
    }

    QFrame *buildPopup()
    {
        auto frame = new QFrame(q, Qt::Popup);
        frame->setObjectName(QStringLiteral("tv_datecombo_popup"));
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
        auto layout = new QVBoxLayout(frame);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(0);
        bool any = false;
        if (options.testFlag(DateKeywords)) {
            for (auto it = dateMap.cbegin(); it != dateMap.cend(); ++it) {
                if (!inRange(it.key())) {
                    continue;
                }
                auto button = new QPushButton(it.value(), frame);
                button->setObjectName(QStringLiteral("tv_datecombo_keyword"));
                button->setFlat(true);
                button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 8px;"));
                const QDate value = it.key();
                QObject::connect(button, &QPushButton::clicked, q, [this, value] {
                    q->hidePopup();
                    enter(value);
                });
                layout->addWidget(button);
                any = true;
            }
        }
        if (options.testFlag(DatePicker)) {
            auto calendar = new QCalendarWidget(frame);
            calendar->setObjectName(QStringLiteral("tv_datecombo_calendar"));
            if (minDate.isValid()) {
                calendar->setMinimumDate(minDate);
            }
            if (maxDate.isValid()) {
                calendar->setMaximumDate(maxDate);
            }
            calendar->setSelectedDate(date.isValid() ? date : QDate::currentDate());
            QObject::connect(calendar, &QCalendarWidget::activated, q, [this](QDate value) {
                q->hidePopup();
                enter(value);
            });
            QObject::connect(calendar, &QCalendarWidget::clicked, q, [this](QDate value) {
                q->hidePopup();
                enter(value);
            });
            layout->addWidget(calendar);
            any = true;
        }
        if (!any) {
            delete frame;
            return nullptr;
        }
        return frame;
    }
};

TvDateComboBox::TvDateComboBox(QWidget *parent) : QComboBox(parent), d(std::make_unique<Private>(this))
{
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    d->applyEditable();
    d->showText();
}

TvDateComboBox::~TvDateComboBox() = default;

QDate TvDateComboBox::date() const
{
    return d->date;
}

void TvDateComboBox::setDate(const QDate &date)
{
    if (!d->inRange(date)) {
        return;
    }
    d->assign(date);
}

TvDateComboBox::Options TvDateComboBox::options() const
{
    return d->options;
}

void TvDateComboBox::setOptions(Options options)
{
    d->options = options;
    d->applyEditable();
}

bool TvDateComboBox::setDateRange(
    const QDate &minDate, const QDate &maxDate, const QString &minWarnMsg, const QString &maxWarnMsg)
{
    if (minDate.isValid() && maxDate.isValid() && minDate > maxDate) {
        return false;
    }
    d->minDate = minDate.isValid() ? minDate : QDate();
    d->maxDate = maxDate.isValid() ? maxDate : QDate();
    d->minWarning = minWarnMsg;
    d->maxWarning = maxWarnMsg;
    return true;
}

QDate TvDateComboBox::minimumDate() const
{
    return d->minDate;
}

QDate TvDateComboBox::maximumDate() const
{
    return d->maxDate;
}

void TvDateComboBox::setDateMap(const QMap<QDate, QString> &dateMap)
{
    d->dateMap = dateMap;
}

QMap<QDate, QString> TvDateComboBox::dateMap() const
{
    return d->dateMap;
}

void TvDateComboBox::showPopup()
{
    if (!d->options.testFlag(SelectDate)) {
        return;
    }
    // Built anew each time, so that it shows the current range, keywords and date.
    delete d->popup.data();
    d->popup = d->buildPopup();
    if (!d->popup) {
        return;
    }
    d->popup->adjustSize();
    QPoint position = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect available = s->availableGeometry();
        if (position.y() + d->popup->height() > available.bottom()) {
            position.setY(mapToGlobal(QPoint(0, 0)).y() - d->popup->height());
        }
        position.setX(std::clamp(
            position.x(), available.left(), std::max(available.left(), available.right() - d->popup->width())));
    }
    d->popup->move(position);
    d->popup->show();
}

bool TvDateComboBox::confirmInput()
{
    const QString judged = d->judgedText;
    d->editingFinished();
    if (d->showsDate()) {
        return true;
    }
    // Read before and refused: shown again, since the user confirms it again.
    if (d->judgedText == judged) {
        d->refuse(d->whyRefused(d->parse(judged)));
    }
    return false;
}

bool TvDateComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return with a refused text confirms nothing: it must not reach a dialog's default button.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !confirmInput()) {
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TvDateComboBox::hidePopup()
{
    if (d->popup) {
        d->popup->hide();
    }
    QComboBox::hidePopup();
}
