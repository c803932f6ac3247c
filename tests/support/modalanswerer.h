#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QTimer;

namespace Vemo::Test {

struct SeenDialog
{
    QString title;
    // The texts of the dialog's labels, in widget order.
    QStringList texts;
    bool contains(const QString &text) const { return texts.contains(text); }
};

// Answers modal dialogs as they come up, e.g. message boxes shown inside a listing or a dialog
// that a widget runs with exec(): every few milliseconds it looks at the active modal widget, lets
// the handler act on it (the default handler records the dialog and rejects it) and remembers
// what it saw. Dialogs that should stay open are named in `ignore`. A handler may wait inside
// (QTest::qWait, QTRY_...); boxes that come up meanwhile are answered by nested polls.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(QDialog *)>;

    explicit ModalAnswerer(Handler handler = {});
    ~ModalAnswerer() override;

    void setHandler(Handler handler);
    void ignore(QDialog *dialog);
    QList<SeenDialog> seen() const { return m_seen; }
    QStringList titles() const;
    void clear() { m_seen.clear(); }

    static SeenDialog read(QDialog *dialog);

private:
    void poll();

    Handler m_handler;
    QList<QDialog *> m_ignored;
    QList<QDialog *> m_answering;
    QList<SeenDialog> m_seen;
    QTimer *m_timer;
};

} // namespace Vemo::Test
