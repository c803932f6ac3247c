#pragma once

#include <Vemo/vemo_export.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;

namespace Vemo {

// One external checksum tool: how to create checksum files for a set of files, how to verify
// them, and which names its checksum files have. The definitions come from the groups
// "Checksum Definition #..." of "libvemorarc".
class VEMO_EXPORT ChecksumDefinition
{
public:
    // How the tool receives the file names.
    enum ArgumentPassingMethod {
        OnCommandLine = 0,
        NewlineSeparatedOnStdin = 1,
        NulSeparatedOnStdin = 2,
    };

    // An empty label means the id is shown.
    ChecksumDefinition(
        const QString &id, const QString &label, const QString &outputFileName, const QStringList &patterns);
    virtual ~ChecksumDefinition();
    ChecksumDefinition(const ChecksumDefinition &) = delete;
    ChecksumDefinition &operator=(const ChecksumDefinition &) = delete;

    QString id() const;
    QString label() const;
    QString outputFileName() const;
    // Regular expressions for the names of this tool's checksum files.
    QStringList patterns() const;

    ArgumentPassingMethod createArgumentPassingMethod() const;
    ArgumentPassingMethod verifyArgumentPassingMethod() const;

    // The executables, and the arguments for these files (the names in place of "%f", else last).
    virtual QString getCreateCommand() const = 0;
    virtual QString getVerifyCommand() const = 0;
    virtual QStringList getCreateArguments(const QStringList &files) const = 0;
    virtual QStringList getVerifyArguments(const QStringList &files) const = 0;

    QString createCommand() const;
    QString verifyCommand() const;

    // Start the tool in process (owned and watched by the caller). Names are passed exactly as
    // the file system spells them; a relative name that starts with "-" is passed as "./-name" on
    // the command line, so that it never becomes an option. False for a null process, for a name
    // that the chosen way of passing cannot carry (a line feed for newline-separated names, a NUL
    // for NUL-separated ones; nothing is started then), for a tool reading names from standard
    // input that did not start within 30 s, and for an incomplete write of the names.
    bool startCreateCommand(QProcess *process, const QStringList &files) const;
    bool startVerifyCommand(QProcess *process, const QStringList &files) const;

    // The folder that "%I" in a command stands for: the application's folder unless set.
    static QString installPath();
    static void setInstallPath(const QString &path);

    // Every valid definition; one message per invalid group is appended to errors.
    static std::vector<std::shared_ptr<ChecksumDefinition>> getChecksumDefinitions(QStringList &errors);
    static std::vector<std::shared_ptr<ChecksumDefinition>> getChecksumDefinitions();

    // The user's default among definitions (group "ChecksumOperations", key
    // "checksum-definition-id" of the application's configuration, default "sha256sum"); the first
    // definition when none matches; null for an empty list.
    static std::shared_ptr<ChecksumDefinition> getDefaultChecksumDefinition(
        const std::vector<std::shared_ptr<ChecksumDefinition>> &definitions);
    // Stores definition's id as the user's default; a null definition changes nothing.
    static void setDefaultChecksumDefinition(const std::shared_ptr<ChecksumDefinition> &definition);

protected:
    void setCreateArgumentPassingMethod(ArgumentPassingMethod method);
    void setVerifyArgumentPassingMethod(ArgumentPassingMethod method);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
