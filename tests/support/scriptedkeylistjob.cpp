/*
 * Plays canned key listings in place of engine jobs. The back-end hands out one job per request,
 * each job playing the next script, and each job delivers its script from the event loop after
 * start() has returned, then deletes itself.
 */
#include "support/scriptedkeylistjob.h"

#include <QTimer>

#include <gpgme++/context.h>
#include <gpgme++/keylistresult.h>

#include <gpgme.h>

using namespace Vemo::Test;

ScriptedKeyListJob::ScriptedKeyListJob(KeyListScript script)
    : QGpgME::KeyListJob(nullptr, false, false, false), m_script(std::move(script))
{ }

GpgME::Error ScriptedKeyListJob::start(const QStringList &patterns, bool secretOnly)
{
    this->patterns = patterns;
    this->secretOnly = secretOnly;
    // The zero timer lets start() return before any signal, as an engine job would.
    QTimer::singleShot(0, this, [this] {
        for (const GpgME::Key &key : m_script.keys) {
            Q_EMIT nextKey(key);
        }
        // Only the truncation flag of the raw result is set; every other field stays zeroed.
        _gpgme_op_keylist_result raw {};
        raw.truncated = m_script.truncated ? 1 : 0;
        Q_EMIT result(GpgME::KeyListResult(m_script.error, raw), m_script.keys);
        Q_EMIT done();
        deleteLater();
    });
    return GpgME::Error();
}

ScriptedBackend::ScriptedBackend(std::vector<KeyListScript> scripts) : m_scripts(std::move(scripts)) { }

QString ScriptedBackend::name() const
{
    return QStringLiteral("scripted");
}

QGpgME::KeyListJob *ScriptedBackend::keyListJob(bool, bool, bool validate) const
{
    // Noted before the empty check, so requests that get no job are counted too.
    validateRequests.push_back(validate);
    if (m_scripts.empty()) {
        return nullptr;
    }
    // With three scripts, the fourth and every later request replays the third; m_next keeps
    // growing.
    const KeyListScript &script = m_scripts[std::min(m_next, m_scripts.size() - 1)];
    ++m_next;
    return new ScriptedKeyListJob(script);
}
