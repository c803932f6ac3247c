#pragma once

#include <QString>

class QWidget;

// Window titles given by a caller, shown as given: Qt takes a lone "[*]" in a title for the place
// of the "modified" mark and drops it.
void tvSetCaption(QWidget *window, const QString &caption);

// The title of window as it is shown (the document is never marked modified here).
QString tvShownCaption(const QWidget *window);
