#pragma once

#include <Vemo/tvf6_export.h>

#include <QLineEdit>

// A line edit with the platform's look: a clear button once it holds text.
class TVF6_EXPORT TvLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TvLineEdit(QWidget *parent = nullptr);
    explicit TvLineEdit(const QString &text, QWidget *parent = nullptr);
    ~TvLineEdit() override;
};
