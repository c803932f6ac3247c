/*
 * Gives a QLineEdit Qt's clear button from construction; the constructor taking only a parent
 * delegates to the one taking text.
 */
#include <Vemo/platform/tvlineedit.h>

TvLineEdit::TvLineEdit(QWidget *parent) : TvLineEdit(QString(), parent) { }

TvLineEdit::TvLineEdit(const QString &text, QWidget *parent) : QLineEdit(text, parent)
{
    setClearButtonEnabled(true);
}

TvLineEdit::~TvLineEdit() = default;
