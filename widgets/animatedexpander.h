#pragma once

#include <Vemo/vemo_export.h>

#include <QWidget>

#include <memory>

class QLayout;

// A collapsible section: a title button over a content area that opens and closes with an
// animation of its height (at once while the expander is not visible). It starts collapsed.
// Set the content layout before the section is toggled or its content size is asked for.
class VEMO_EXPORT AnimatedExpander : public QWidget
{
    Q_OBJECT
public:
    // accessibleTitle, when not empty, is what screen readers announce for the title button.
    explicit AnimatedExpander(
        const QString &title, const QString &accessibleTitle = QString(), QWidget *parent = nullptr);
    ~AnimatedExpander() override;

    // Replaces (and deletes) the current content layout; its left and right margins become 0.
    void setContentLayout(QLayout *layout);

    bool isExpanded() const;
    void setExpanded(bool expanded);

    // The size hint of the content layout.
    int contentHeight() const;
    int contentWidth() const;

Q_SIGNALS:
    // The section starts to open; its content is not shown yet.
    void startExpanding();

private:
    class Private;
    std::unique_ptr<Private> d;
};
