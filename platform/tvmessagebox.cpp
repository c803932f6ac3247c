#include <Vemo/platform/tvmessagebox.h>

#include <Vemo/platform/tvbreakabletext_p.h>
#include <Vemo/platform/tvcaption_p.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/platform/tvwidgetslog_p.h>

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace TvMessageBox {

namespace {

const char notificationGroup[] = "Notification Messages";

QStyle::StandardPixmap pixmapFor(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Information:
        return QStyle::SP_MessageBoxInformation;
    case QMessageBox::Warning:
        return QStyle::SP_MessageBoxWarning;
    case QMessageBox::Critical:
        return QStyle::SP_MessageBoxCritical;
    case QMessageBox::Question:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_CustomBase;
    }
}

// A read-only text view that gives out what it was given: a copy (the clipboard, the X11
// selection, a drag), its accessible name, value and text hold the characters of the text given,
// no-break spaces and line breaks (CR LF, a lone CR, U+2028) as they were, and no mark of the
// document's own (a table's or frame's bounds are a line feed, as Qt's copy has them; an image is
// nothing).
class KeptTextView : public QTextBrowser
{
    Q_OBJECT
    // The text as it was given.
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    KeptTextView(const QString &text, Options options, QWidget *parent)
        : QTextBrowser(parent), m_text(text), m_richText(!options.testFlag(PlainText) && Qt::mightBeRichText(text))
    {
        installAccessibleFactory();
        setOpenLinks(false);
        tvSetBreakableText(document(), text, m_richText);
        // Filled behind the view's back: its cursor, which the view keeps in sight, would be at the end.
        moveCursor(QTextCursor::Start);
        m_kept = m_richText ? tvKeptRichText(document()) : tvKeptPlainText(m_text);
        setAccessibleName(m_kept.text);
    }

    QString text() const { return m_text; }
    bool isRichText() const { return m_richText; }
    // What leaves the view, with the document position of each character.
    const TvKeptText &kept() const { return m_kept; }

protected:
    // Every route the text takes out (the clipboard, the X11 selection, a drag) comes here.
    QMimeData *createMimeDataFromSelection() const override
    {
        const QTextCursor cursor = textCursor();
        const QTextDocumentFragment selected = cursor.selection();
        auto data = new QMimeData;
        if (m_richText) {
            // The selection may be cells of a table rather than a run of the text.
            QTextDocument part;
            QTextCursor(&part).insertFragment(selected);
            data->setText(tvKeptRichText(&part).text);
        } else {
            data->setText(m_kept.part(cursor.selectionStart(), cursor.selectionEnd()));
        }
        data->setHtml(selected.toHtml());
        return data;
    }

private:
    static void installAccessibleFactory();

    const QString m_text;
    const bool m_richText;
    TvKeptText m_kept;
};

// What assistive technology reads and navigates in a KeptTextView: the view's kept text, its
// offsets counted in that text.
class KeptTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit KeptTextAccessible(KeptTextView *view) : QAccessibleWidget(view, QAccessible::EditableText) { }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this)
                                                  : QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? kept().text : QAccessibleWidget::text(t);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        const QTextCursor cursor = view()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection()) {
            *startOffset = *endOffset = 0;
            return;
        }
        *startOffset = offset(cursor.selectionStart());
        *endOffset = offset(cursor.selectionEnd());
    }
    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0) {
            QTextCursor cursor = view()->textCursor();
            cursor.clearSelection();
            view()->setTextCursor(cursor);
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0) {
            return;
        }
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(position(startOffset));
        cursor.setPosition(position(endOffset), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return offset(view()->textCursor().position()); }
    void setCursorPosition(int offset) override
    {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(position(offset));
        view()->setTextCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override
    {
        const QString &text = kept().text;
        const int start = std::clamp(startOffset, 0, int(text.size()));
        return text.mid(start, std::clamp(endOffset, start, int(text.size())) - start);
    }
    int characterCount() const override { return int(kept().text.size()); }
    QRect characterRect(int offset) const override
    {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(position(offset));
        const QRect rect = view()->cursorRect(cursor);
        return {view()->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return offset(view()->cursorForPosition(view()->viewport()->mapFromGlobal(point)).position());
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // Shows the part without moving the user's cursor.
        const QTextCursor kept = view()->textCursor();
        QTextCursor cursor = kept;
        cursor.setPosition(position(endIndex));
        view()->setTextCursor(cursor);
        view()->ensureCursorVisible();
        cursor.setPosition(position(startIndex));
        view()->setTextCursor(cursor);
        view()->ensureCursorVisible();
        view()->setTextCursor(kept);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    KeptTextView *view() const { return static_cast<KeptTextView *>(widget()); }
    const TvKeptText &kept() const { return view()->kept(); }
    int offset(int position) const { return int(std::min(kept().offsetOf(position), kept().text.size())); }
    int position(int offset) const
    {
        const std::vector<int> &positions = kept().positions;
        return positions.at(std::clamp<std::size_t>(std::size_t(std::max(offset, 0)), 0, positions.size() - 1));
    }
};

void KeptTextView::installAccessibleFactory()
{
    // Once per process: Qt asks every factory for every object, and this one answers only for views
    // of this kind.
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &, QObject *object) -> QAccessibleInterface * {
            auto view = qobject_cast<KeptTextView *>(object);
            return view ? new KeptTextAccessible(view) : nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

// The message: a frameless, read-only text view sized to its text. It wraps the text as given
// (nothing is inserted to make a long path break), so that what the user reads, selects, copies
// and hears is the text given; beyond a share of the screen it scrolls. It takes the focus by Tab,
// so that a long text can be scrolled and selected from the keyboard.
class MessageText : public KeptTextView
{
    Q_OBJECT

public:
    MessageText(const QString &text, Options options, QWidget *parent) : KeptTextView(text, options, parent)
    {
        setObjectName(QStringLiteral("tv_messagebox_text"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Drawn on the window as a label is, in the window's text colour.
        viewport()->setAutoFillBackground(false);
        QPalette colours = palette();
        colours.setColor(QPalette::Text, colours.color(QPalette::WindowText));
        setPalette(colours);
        document()->setDocumentMargin(0);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const bool links = options.testFlag(AllowLink);
        if (links) {
            connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { QDesktopServices::openUrl(url); });
        }
        const Qt::TextInteractionFlags selectable = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
        setTextInteractionFlags(
            links ? selectable | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard : selectable);
        setFocusPolicy(Qt::StrongFocus);
    }

    QSize sizeHint() const override
    {
        const int maximumWidth = tvBreakableTextMaximumWidth(this);
        const int minimumWidth = fontMetrics().averageCharWidth() * 40;
        QTextDocument measured;
        measured.setDocumentMargin(0);
        measured.setDefaultFont(font());
        tvSetBreakableText(&measured, text(), isRichText());
        QSize size = tvBreakableTextSize(&measured, minimumWidth, maximumWidth);
        // A long text grows the box up to half the screen's height, then scrolls.
        const QScreen *s = screen();
        const int maximumHeight = s ? s->availableSize().height() / 2 : size.height();
        if (size.height() > maximumHeight) {
            size = {size.width() + verticalScrollBar()->sizeHint().width(), maximumHeight};
        }
        const int frame = 2 * frameWidth();
        return size + QSize(frame, frame);
    }

    QSize minimumSizeHint() const override
    {
        // As wide as wanted, so that only a vertical scroll bar may ever be needed; lower when
        // the user makes the box smaller.
        const QSize wanted = sizeHint();
        return {wanted.width(), std::min(wanted.height(), fontMetrics().lineSpacing() * 3)};
    }
};

// The items of an error list: plain text, each selectable, and Ctrl+C copies the selected ones,
// one a line, in their order.
class ItemList : public QListWidget
{
    Q_OBJECT

public:
    ItemList(const QStringList &items, QWidget *parent) : QListWidget(parent)
    {
        setObjectName(QStringLiteral("tv_messagebox_list"));
        addItems(items);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setFocusPolicy(Qt::StrongFocus);
        // A long item scrolls sideways rather than losing its end.
        setTextElideMode(Qt::ElideNone);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event != QKeySequence::Copy) {
            QListWidget::keyPressEvent(event);
            return;
        }
        QStringList texts;
        for (int row = 0; row < count(); ++row) {
            if (item(row)->isSelected()) {
                texts.push_back(item(row)->text());
            }
        }
        if (!texts.isEmpty()) {
            QGuiApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
        }
        event->accept();
    }
};

QWidget *detailsArea(const QString &details, Options options, QWidget *parent, QVBoxLayout *layout)
{
    auto toggle = new QToolButton(parent);
    toggle->setObjectName(QStringLiteral("tv_messagebox_details_button"));
    toggle->setText(tvi18nc("@action:button", "&Details"));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    auto view = new KeptTextView(details, options, parent);
    view->setObjectName(QStringLiteral("tv_messagebox_details"));
    view->setVisible(false);
    QObject::connect(toggle, &QToolButton::toggled, view, [toggle, view](bool on) {
        toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        view->setVisible(on);
    });
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    layout->addWidget(view);
    return view;
}

// The button that stands for "closed without choosing" (Escape, the window's close button).
QDialogButtonBox::StandardButton escapeButton(const QDialogButtonBox *buttons)
{
    const QDialogButtonBox::StandardButtons present = buttons->standardButtons();
    for (QDialogButtonBox::StandardButton b :
        {QDialogButtonBox::Cancel, QDialogButtonBox::No, QDialogButtonBox::Close}) {
        if (present.testFlag(b)) {
            return b;
        }
    }
    const QList<QAbstractButton *> all = buttons->buttons();
    if (all.size() == 1) {
        return buttons->standardButton(all.front());
    }
    return QDialogButtonBox::NoButton;
}

void chooseDefaultButton(QDialogButtonBox *buttons, Options options)
{
    static constexpr QDialogButtonBox::StandardButton affirmative[]
        = {QDialogButtonBox::Yes, QDialogButtonBox::Ok, QDialogButtonBox::Save, QDialogButtonBox::Apply};
    static constexpr QDialogButtonBox::StandardButton passive[]
        = {QDialogButtonBox::No, QDialogButtonBox::Cancel, QDialogButtonBox::Close, QDialogButtonBox::Ok};
    const auto pick = [buttons](const auto &order) -> QPushButton * {
        for (QDialogButtonBox::StandardButton b : order) {
            if (QPushButton *button = buttons->button(b)) {
                return button;
            }
        }
        return nullptr;
    };
    QPushButton *chosen = options.testFlag(DefaultToNo) ? pick(passive) : pick(affirmative);
    if (!chosen) {
        return;
    }
    for (QAbstractButton *button : buttons->buttons()) {
        if (auto push = qobject_cast<QPushButton *>(button)) {
            push->setDefault(push == chosen);
            push->setAutoDefault(push == chosen);
        }
    }
    chosen->setFocus();
}

bool shouldBeShown(const QString &dontShowAgainName)
{
    if (dontShowAgainName.isEmpty()) {
        return true;
    }
    return TvSharedConfig::openConfig()->group(notificationGroup).readEntry(dontShowAgainName, true);
}

void saveDontShowAgain(const QString &dontShowAgainName)
{
    const TvSharedConfigPtr config = TvSharedConfig::openConfig();
    config->group(notificationGroup).writeEntry(dontShowAgainName, false, TvConfigBase::Persistent);
    config->sync();
}

// A dialog for a native parent window: the application's own widget with that id, else (for a
// foreign window) a dialog that stays on top of it.
QDialog *dialogForWId(WId parentId)
{
    QWidget *parent = parentId ? QWidget::find(parentId) : nullptr;
    auto dialog = new QDialog(parent, Qt::Dialog);
    if (!parent && parentId) {
        dialog->setAttribute(Qt::WA_NativeWindow, true);
        if (QWindow *foreign = QWindow::fromWinId(parentId)) {
            dialog->windowHandle()->setTransientParent(foreign);
            QObject::connect(dialog, &QObject::destroyed, foreign, &QObject::deleteLater);
        }
    }
    return dialog;
}

void runBox(QDialog *dialog, QMessageBox::Icon icon, const QString &text, const QStringList &items,
    const QString &caption, const QString &defaultCaption, const QString &dontShowAgainName, Options options)
{
    tvSetCaption(dialog, caption.isEmpty() ? defaultCaption : caption);
    dialog->setObjectName(icon == QMessageBox::Critical ? QStringLiteral("error") : QStringLiteral("information"));
    auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    const QString ask
        = dontShowAgainName.isEmpty() ? QString() : tvi18nc("@option:check", "Do not show this message again");
    bool dontShowAgain = false;
    createTvMessageBox(dialog, buttons, icon, text, items, ask, &dontShowAgain, options & ~Options(NoExec), QString());
    if (dontShowAgain && !dontShowAgainName.isEmpty()) {
        saveDontShowAgain(dontShowAgainName);
    }
}

} // namespace

QDialogButtonBox::StandardButton createTvMessageBox(QDialog *dialog, QDialogButtonBox *buttons, QMessageBox::Icon icon,
    const QString &text, const QStringList &strlist, const QString &ask, bool *checkboxReturn, Options options,
    const QString &details)
{
    if (!dialog) {
        qCWarning(tvWidgetsLog) << "TvMessageBox::createTvMessageBox: no dialog";
        return QDialogButtonBox::NoButton;
    }
    if (dialog->layout()) {
        qCWarning(tvWidgetsLog) << "TvMessageBox::createTvMessageBox: the dialog has a layout already";
        return QDialogButtonBox::NoButton;
    }
    if (!buttons) {
        buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    } else if (buttons->parent() != dialog) {
        buttons->setParent(dialog);
    }
    if (options.testFlag(WindowModal)) {
        dialog->setWindowModality(Qt::WindowModal);
    }

    auto layout = new QVBoxLayout(dialog);
    auto top = new QHBoxLayout;
    top->setSpacing(dialog->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) * 2);
    const QStyle::StandardPixmap pixmap = pixmapFor(icon);
    if (pixmap != QStyle::SP_CustomBase) {
        auto iconLabel = new QLabel(dialog);
        iconLabel->setObjectName(QStringLiteral("tv_messagebox_icon"));
        const int size = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
        iconLabel->setPixmap(dialog->style()->standardIcon(pixmap, nullptr, dialog).pixmap(size, size));
        top->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    auto column = new QVBoxLayout;
    column->addWidget(new MessageText(text, options, dialog));
    if (!strlist.isEmpty()) {
        auto list = new ItemList(strlist, dialog);
        const int rows = std::min<int>(strlist.size(), 8);
        list->setMaximumHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth() + 4);
        column->addWidget(list);
    }
    QPointer<QCheckBox> checkbox;
    if (!ask.isEmpty()) {
        checkbox = new QCheckBox(ask, dialog);
        checkbox->setObjectName(QStringLiteral("tv_messagebox_ask"));
        checkbox->setChecked(checkboxReturn && *checkboxReturn);
        column->addWidget(checkbox);
    }
    // Keeps a short text next to the top of the icon when the box is taller than its content.
    column->addStretch(1);
    top->addLayout(column, 1);
    layout->addLayout(top);
    if (!details.isEmpty()) {
        detailsArea(details, options, dialog, layout);
    }
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    QObject::connect(buttons, &QDialogButtonBox::clicked, dialog, [dialog, buttons](QAbstractButton *button) {
        const QDialogButtonBox::StandardButton value = buttons->standardButton(button);
        if (value != QDialogButtonBox::NoButton) {
            dialog->done(value);
        }
    });
    chooseDefaultButton(buttons, options);

    if (options.testFlag(NoExec)) {
        return QDialogButtonBox::NoButton;
    }

    const QPointer<QDialog> guard(dialog);
    const QDialogButtonBox::StandardButton onEscape = escapeButton(buttons);
    const QDialogButtonBox::StandardButtons present = buttons->standardButtons();
    const int result = dialog->exec();
    if (checkboxReturn && checkbox) {
        *checkboxReturn = checkbox->isChecked();
    }
    // A dialog that deletes itself on close is gone already.
    delete guard.data();

    const auto value = static_cast<QDialogButtonBox::StandardButton>(result);
    if (result != 0 && present.testFlag(value)) {
        return value;
    }
    return onEscape;
}

void information(
    QWidget *parent, const QString &text, const QString &caption, const QString &dontShowAgainName, Options options)
{
    if (!shouldBeShown(dontShowAgainName)) {
        return;
    }
    runBox(new QDialog(parent), QMessageBox::Information, text, {}, caption, tvi18nc("@title:window", "Information"),
        dontShowAgainName, options);
}

void informationWId(
    WId parentId, const QString &text, const QString &caption, const QString &dontShowAgainName, Options options)
{
    if (!shouldBeShown(dontShowAgainName)) {
        return;
    }
    runBox(dialogForWId(parentId), QMessageBox::Information, text, {}, caption, tvi18nc("@title:window", "Information"),
        dontShowAgainName, options);
}

void error(QWidget *parent, const QString &text, const QString &caption, Options options)
{
    runBox(new QDialog(parent), QMessageBox::Critical, text, {}, caption, tvi18nc("@title:window", "Error"), QString(),
        options);
}

void errorWId(WId parentId, const QString &text, const QString &caption, Options options)
{
    runBox(dialogForWId(parentId), QMessageBox::Critical, text, {}, caption, tvi18nc("@title:window", "Error"),
        QString(), options);
}

void errorList(QWidget *parent, const QString &text, const QStringList &items, const QString &caption, Options options)
{
    runBox(new QDialog(parent), QMessageBox::Critical, text, items, caption, tvi18nc("@title:window", "Error"),
        QString(), options);
}

} // namespace TvMessageBox

#include "tvmessagebox.moc"
