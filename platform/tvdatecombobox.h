#pragma once

#include <Vemo/tvf6_export.h>

#include <QComboBox>
#include <QDate>
#include <QMap>

#include <memory>

// A combo box for a date: the date can be typed into its editor, or picked from a pop-up with a
// calendar and a list of keyword entries ("One year from now"). A null date means "no date": it
// is shown as an empty field and kept as null.
//
// A date outside the range set with setDateRange() is refused, whether typed, picked or set: the
// box keeps its date (and, with WarnOnInvalid, shows the range's warning text in a message box).
// Typed text is read on Return or when the editor loses the focus, in the box's locale (its short
// format with a four-digit year, its long format, ISO "yyyy-MM-dd") or as a keyword of the map;
// an empty text enters "no date". A refused text stays in the editor for the user to mend, and
// Return on it goes no further (a dialog's default button is not pressed).
class TVF6_EXPORT TvDateComboBox : public QComboBox
{
    Q_OBJECT

public:
    enum Option {
        // The date can be typed.
        EditDate = 1,
        // The pop-up can be opened to pick a date.
        SelectDate = 2,
        // The pop-up holds a calendar.
        DatePicker = 4,
        // The pop-up lists the entries of the date map.
        DateKeywords = 8,
        // A refused date is explained in a warning box.
        WarnOnInvalid = 16,
    };
    Q_DECLARE_FLAGS(Options, Option)
    Q_FLAG(Options)

    // Options at first: EditDate | SelectDate | DatePicker | DateKeywords; no range, no keywords.
    explicit TvDateComboBox(QWidget *parent = nullptr);
    ~TvDateComboBox() override;

    QDate date() const;
    // A date outside the range is refused (the box keeps its date); a null (or invalid) date is
    // taken as "no date".
    void setDate(const QDate &date);

    Options options() const;
    void setOptions(Options options);

    // Either bound may be null (no limit). The warnings explain a refused date; an empty warning
    // gives a text naming the bound. A minimum after the maximum is refused (false). The current
    // date is not changed.
    bool setDateRange(const QDate &minDate, const QDate &maxDate, const QString &minWarnMsg = QString(),
        const QString &maxWarnMsg = QString());
    QDate minimumDate() const;
    QDate maximumDate() const;

    // The keyword entries of the pop-up, by date (a null date offers "no date"). Entries outside
    // the range are not offered.
    void setDateMap(const QMap<QDate, QString> &dateMap);
    QMap<QDate, QString> dateMap() const;

    // Reads the typed text now, as Return does, unless it was read already, and tells whether the
    // editor shows the box's date: false while it holds a text that is refused (the refusal is
    // shown again with WarnOnInvalid). A dialog asks this before it takes date().
    bool confirmInput();

    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // The date changed, however.
    void dateChanged(const QDate &date);
    // The user typed or picked a date that was taken.
    void dateEntered(const QDate &date);

private:
    class Private;
    std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TvDateComboBox::Options)
