#pragma once

// What the expiry checker tests share: a clock they set, and a log of the checker's messages.

#include <Vemo/filters/expirychecker.h>

#include <QDateTime>
#include <QTimeZone>

#include <vector>

namespace Vemo::Test {

class FakeClock : public TimeProvider
{
public:
    explicit FakeClock(qint64 now, const QTimeZone &zone = QTimeZone::utc()) : now(now), zone(zone) { }
    qint64 currentTime() const override { return now; }
    // Today as the clock's own zone sees it, so day counts never disagree with currentTime().
    QDate currentDate() const override { return QDateTime::fromSecsSinceEpoch(now, zone).date(); }
    QTimeZone timeZone() const override { return zone; }

    qint64 now;
    QTimeZone zone;
};

struct ExpiryMessage
{
    GpgME::Key key;
    QString text;
    ExpiryChecker::ExpiryInformation info;
    bool isNew;
};

// Records every message of a checker, in emission order.
class ExpiryMessageLog
{
public:
    explicit ExpiryMessageLog(const ExpiryChecker &checker)
    {
        QObject::connect(&checker, &ExpiryChecker::expiryMessage,
            [this](const GpgME::Key &key, const QString &text, ExpiryChecker::ExpiryInformation info, bool isNew) {
                messages.push_back({key, text, info, isNew});
            });
    }
    std::vector<ExpiryMessage> messages;
};

} // namespace Vemo::Test
