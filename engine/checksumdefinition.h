#pragma once

#include <Vemo/vemo_export.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;

namespace Vemo {

// One external checksum tool: how to create checksum files for a set of files, how to verify
// them, and which names its checksum files have.
//
// The library has no definition of its own: getChecksumDefinitions() reads them from the
// configuration file "libvemorarc" (the user's $XDG_CONFIG_HOME/libvemorarc, by default
// ~/.config/libvemorarc, over the system-wide copies in $XDG_CONFIG_DIRS, by default
// /etc/xdg/libvemorarc; see docs/config-format.md). Without one the list is empty. Each group
// whose name begins with "Checksum Definition #" is one definition, in the order of the groups:
//
//     [Checksum Definition #1]
//     id=sha256sum
//     Name=SHA-256 checksums
//     output-file=sha256sum.txt
//     file-patterns=sha256sum\.txt, .*\.sha256
//     create-command=sha256sum --
//     verify-command=sha256sum -c --
//
//   id              required; what getDefaultChecksumDefinition() compares (never translated)
//   Name            the label shown to users (translations as Name[de]=...); empty: the id
//   output-file     required; the name of the checksum file that creating writes
//   file-patterns   required list of regular expressions, each matched against a whole file name
//                   (case matters), that tell this tool's checksum files (isChecksumFile())
//   create-command  required command line that writes the checksums of the files given to it
//   verify-command  required command line that checks the checksum files given to it
//
// A command line is split into words as a shell would (quotes and backslashes; a leading "~" is
// the home folder), but runs no shell: pipes, redirections, variables and wildcards make the
// definition invalid. The first word is the program: an absolute path is taken as it is, any
// other name is searched on PATH by its file name; a program that is not found makes the
// definition invalid. "%f" as a word of its own marks where the file names go, else they go
// last; "%I" stands for installPath(). A leading "|" passes the names on standard input instead,
// one per line, and "0|" passes them NUL-separated (then no "%f"). An invalid group is left out
// with one message in getChecksumDefinitions()'s error list.
//
// The library starts the tool and hands it the names; the application owns the process. A tool
// like sha256sum writes the checksums to standard output and names the files as it was given
// them, relative to the process's working folder: the application sets that folder, saves what
// the tool wrote there as outputFileName(), and later verifies by the verify command over that
// file (with the example above, GNU coreutils' sha256sum ends with exit code 0 when every file
// matches, 1 when one does not):
//
//     QStringList errors;
//     const auto definitions = Vemo::ChecksumDefinition::getChecksumDefinitions(errors);
//     const auto sha256 = Vemo::ChecksumDefinition::getDefaultChecksumDefinition(definitions);
//     QProcess create;
//     create.setWorkingDirectory(folder);
//     sha256->startCreateCommand(&create, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
//     // when create has finished with exit code 0:
//     QFile sums(QDir(folder).filePath(sha256->outputFileName()));
//     sums.open(QIODevice::WriteOnly) && sums.write(create.readAllStandardOutput());
//     ...
//     QProcess verify;
//     verify.setWorkingDirectory(folder);
//     sha256->startVerifyCommand(&verify, {sha256->outputFileName()}); // exit code 0: all match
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
