#pragma once

#include <Vemo/qgpgme/keylistjob.h>
#include <Vemo/qgpgme/protocol.h>

#include <gpgme++/error.h>
#include <gpgme++/key.h>

#include <QStringList>

#include <vector>

namespace Vemo::Test {

// What a scripted key listing delivers: the keys, then a result with this error and
// truncation flag.
struct KeyListScript
{
    std::vector<GpgME::Key> keys;
    GpgME::Error error;
    bool truncated = false;
};

// A key-list job without engine work: after start() it delivers its script from the event loop
// (one nextKey() per key, one result(), done()) and deletes itself, as the engine jobs do.
class ScriptedKeyListJob : public QGpgME::KeyListJob
{
    Q_OBJECT
public:
    explicit ScriptedKeyListJob(KeyListScript script);

    GpgME::Error start(const QStringList &patterns, bool secretOnly = false) override;

    QStringList patterns;
    bool secretOnly = false;

private:
    KeyListScript m_script;
};

// A back-end whose key-list jobs play one script each, in turn (the last one again when they run
// out); with no scripts it makes no key-list job.
class ScriptedBackend : public QGpgME::Protocol
{
public:
    explicit ScriptedBackend(std::vector<KeyListScript> scripts = {});

    QString name() const override;
    QGpgME::ListAllKeysJob *listAllKeysJob(bool, bool) const override { return nullptr; }
    QGpgME::KeyListJob *keyListJob(bool remote, bool includeSigs, bool validate) const override;
    QGpgME::KeyGenerationJob *keyGenerationJob() const override { return nullptr; }
    QGpgME::QuickJob *quickJob() const override { return nullptr; }

    // The validate flag of every key-list job asked for, in order.
    mutable std::vector<bool> validateRequests;

private:
    std::vector<KeyListScript> m_scripts;
    mutable size_t m_next = 0;
};

} // namespace Vemo::Test
