#pragma once

#include <Vemo/tvf6_export.h>

#include <QWidget>

#include <memory>

// A titled group whose content can be folded away. Give it a layout as to any widget; the title
// (an arrow and the text) is drawn above it. Clicking the title, or Space/Enter while it has the
// focus, folds or unfolds. Folded, every child widget is hidden and only the title takes room.
class TVF6_EXPORT TvCollapsibleGroupBox : public QWidget
{
    Q_OBJECT

public:
    explicit TvCollapsibleGroupBox(QWidget *parent = nullptr);
    ~TvCollapsibleGroupBox() override;

    void setTitle(const QString &title);
    QString title() const;

    // Starts folded.
    void setExpanded(bool expanded);
    bool isExpanded() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
