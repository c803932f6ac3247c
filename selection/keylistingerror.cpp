/*
 * Shows the engine's text for a failed key listing in a modal error box, parented to parent.
 * Returns whether parent still exists after the box closes.
 */
#include <Vemo/selection/keylistingerror_p.h>

#include <Vemo/filters/formatting.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvmessagebox.h>
#include <Vemo/widgets/modalrun_p.h>

#include <gpgme++/error.h>

bool Vemo::Selection::showKeyListingError(QWidget *parent, const GpgME::Error &error)
{
    // The result of ModalRun::guarded() is returned as it is.
    return ModalRun::guarded(parent, [parent, &error]() {
        TvMessageBox::error(parent,
            tvxi18n("<qt><p>An error occurred while fetching the keys from the backend:</p><p><b>%1</b></p></qt>",
                Formatting::errorAsString(error)),
            tvi18n("Key Listing Failed"));
    });
}
