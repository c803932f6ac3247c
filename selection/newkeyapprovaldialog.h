#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/selection/keyresolver.h>

#include <QDialog>

#include <gpgme++/global.h>

#include <memory>

namespace Vemo {

// The "Security approval" dialog: the user confirms or changes the keys a message is signed and
// encrypted with, chooses the protocol when the format is open, and can generate a new OpenPGP
// key pair for the own address. The dialog is built complete but not shown; open it with open()
// (or exec()) and read result() once it was accepted.
class VEMO_EXPORT NewKeyApprovalDialog : public QDialog
{
    Q_OBJECT
public:
    // sender: the normalized sender address; preferredSolution and alternativeSolution: the keys
    // found for the message (the alternative may be empty; the addresses of both are shown);
    // forcedProtocol: OpenPGP or CMS fixes the message format, UnknownProtocol (or any other value,
    // with a warning) lets the user choose.
    NewKeyApprovalDialog(bool encrypt, bool sign, const QString &sender, KeyResolver::Solution preferredSolution,
        KeyResolver::Solution alternativeSolution, bool allowMixed, GpgME::Protocol forcedProtocol,
        QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~NewKeyApprovalDialog() override;

    // The chosen protocol (UnknownProtocol for both), the keys of the visible signing combos and,
    // per address, the keys of its visible encryption combos; every address the dialog shows has
    // an entry, without keys where the user chose none. Empty before the first accepted OK.
    KeyResolver::Solution result();

private Q_SLOTS:
    // Receives a key generation's result where the typed connection could not be made.
    void handleKeyGenResult();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
