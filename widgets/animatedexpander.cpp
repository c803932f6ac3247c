#include <Vemo/widgets/animatedexpander.h>

#include <Vemo/widgets/applicationpalettewatcher.h>

#include <QApplication>
#include <QGridLayout>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QToolButton>

namespace {

void applyToggleButtonStyle(QToolButton *button)
{
    // Behind proxies (an application's tweaks) the real style decides how buttons are drawn.
    const QStyle *style = QApplication::style();
    while (const auto proxy = qobject_cast<const QProxyStyle *>(style)) {
        style = proxy->baseStyle();
    }
    // A style built in code rather than by the style factory has no name(); its object name stands in.
    const QString name = !style ? QString() : !style->name().isEmpty() ? style->name() : style->objectName();
    // That style draws flat tool buttons already; a border would only add noise.
    if (name.toLower() == QLatin1String("lunet")) {
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    } else {
        button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid palette(window); }"
                                             "QToolButton:focus { border: 1px dotted palette(window-text); }"));
    }
    button->setArrowType(button->isChecked() ? Qt::DownArrow : Qt::RightArrow);
}

} // namespace

class AnimatedExpander::Private
{
public:
    explicit Private(AnimatedExpander *q) : expandButton(q), contentWidget(q) { }

    // Members go in reverse order: the animation (which may still be running) before the widgets
    // it moves, the widgets before the layout that holds them.
    ApplicationPaletteWatcher paletteWatcher;
    QGridLayout gridLayout;
    QToolButton expandButton;
    QWidget contentWidget;
    QParallelAnimationGroup heightAnimation;
    int collapsedHeight = -1;
};

AnimatedExpander::AnimatedExpander(const QString &title, const QString &accessibleTitle, QWidget *parent)
    : QWidget(parent), d(new Private(this))
{
    QToolButton *button = &d->expandButton;
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setText(title);
    if (!accessibleTitle.isEmpty()) {
        button->setAccessibleName(accessibleTitle);
    }
    button->setCheckable(true);
    button->setChecked(false);
    applyToggleButtonStyle(button);

    QWidget *content = &d->contentWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    content->setMinimumHeight(0);
    content->setMaximumHeight(0);
    content->hide();

    d->heightAnimation.addAnimation(new QPropertyAnimation(this, "minimumHeight"));
    d->heightAnimation.addAnimation(new QPropertyAnimation(this, "maximumHeight"));
    d->heightAnimation.addAnimation(new QPropertyAnimation(content, "maximumHeight"));

    d->gridLayout.setVerticalSpacing(0);
    d->gridLayout.setContentsMargins(0, 0, 0, 0);
    d->gridLayout.addWidget(button, 0, 0, 1, 1, Qt::AlignLeft);
    d->gridLayout.addWidget(content, 1, 0, 1, 3);
    setLayout(&d->gridLayout);

    d->collapsedHeight = sizeHint().height();

    connect(button, &QToolButton::toggled, this, [this](bool checked) {
        QWidget *content = &d->contentWidget;
        if (checked) {
            Q_EMIT startExpanding();
            content->show();
        }
        const int duration = isVisible() ? 300 : 0;
        const int h = contentHeight();
        for (int i = 0; i < d->heightAnimation.animationCount(); ++i) {
            auto animation = static_cast<QPropertyAnimation *>(d->heightAnimation.animationAt(i));
            animation->setDuration(duration);
            if (animation->targetObject() == content) {
                animation->setStartValue(0);
                animation->setEndValue(h);
            } else {
                animation->setStartValue(d->collapsedHeight);
                animation->setEndValue(d->collapsedHeight + h);
            }
        }
        d->expandButton.setArrowType(checked ? Qt::DownArrow : Qt::RightArrow);
        d->heightAnimation.setDirection(checked ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        d->heightAnimation.start();
    });
    connect(&d->heightAnimation, &QAbstractAnimation::finished, this, [this] {
        // Closing: the content stays visible while it shrinks, and goes only at the end.
        if (!d->expandButton.isChecked()) {
            d->contentWidget.hide();
        }
    });
    connect(&d->paletteWatcher, &ApplicationPaletteWatcher::paletteChanged, this,
        [this] { applyToggleButtonStyle(&d->expandButton); });
}

AnimatedExpander::~AnimatedExpander() = default;

void AnimatedExpander::setContentLayout(QLayout *layout)
{
    delete d->contentWidget.layout();
    if (!layout) {
        return;
    }
    d->contentWidget.setLayout(layout);
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(0, margins.top(), 0, margins.bottom());
}

bool AnimatedExpander::isExpanded() const
{
    return d->expandButton.isChecked();
}

void AnimatedExpander::setExpanded(bool expanded)
{
    d->expandButton.setChecked(expanded);
}

// Without a content layout there is nothing to show: the section opens to no height.
int AnimatedExpander::contentHeight() const
{
    const QLayout *layout = d->contentWidget.layout();
    return layout ? layout->sizeHint().height() : 0;
}

int AnimatedExpander::contentWidth() const
{
    const QLayout *layout = d->contentWidget.layout();
    return layout ? layout->sizeHint().width() : 0;
}
